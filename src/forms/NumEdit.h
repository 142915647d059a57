#pragma once
// The module's numeric edit: a line edit that holds a number with a fixed
// count of decimals. While focused it shows the bare number ("1234,50") and
// filters what is typed; unfocused it paints the number formatted with the
// module's thousands separator ("1.234,50"). Leaving it with a value outside
// [MinValue, MaxValue] keeps the focus in it until corrected.
#include <QLineEdit>

namespace zelta {

class TNumEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(int Decimals READ Decimals WRITE setDecimals)
    Q_PROPERTY(bool ShowSeparator READ ShowSeparator WRITE setShowSeparator)
    Q_PROPERTY(double MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(double Value READ Value WRITE setValue)
public:
    explicit TNumEdit(QWidget *parent = nullptr);

    Qt::Alignment Alignment() const { return FAlignment; }
    // Hides QLineEdit's: the painted text follows it as well.
    void setAlignment(Qt::Alignment a);

    int Decimals() const { return FDecimals; }
    void setDecimals(int decimais); // 0..255; rewrites the text from the value

    bool ShowSeparator() const { return FShowSeparator; }
    void setShowSeparator(bool mostrar);

    // Both 0: no range.
    double MinValue() const { return FMinValue; }
    void setMinValue(double v) { FMinValue = v; }
    double MaxValue() const { return FMaxValue; }
    void setMaxValue(double v) { FMaxValue = v; }

    // Read from the text: its digits and first decimal separator, negative
    // when it starts with "-"; anything else is ignored, empty reads as 0.
    double Value() const;
    void setValue(double v);

    // What the control paints while not focused.
    QString textoExibido() const;

signals:
    // Focus arrived from elsewhere in the window (not a window switch).
    void OnEnter();
    // Focus left for another control of the window with the value in range.
    void OnExit();
    // Leaving with the value out of range; without a receiver the control beeps.
    void OnOutOfRange();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString textoFixo(double v) const;
    bool todoSelecionado() const;
    bool dentroDaFaixa(double v) const;
    void bipar();

    Qt::Alignment FAlignment = Qt::AlignRight;
    int FDecimals = 2;
    double FMaxValue = 0;
    double FMinValue = 0;
    bool FShowSeparator = true;
    // Entered and not yet left: a window switch neither leaves nor enters.
    bool dentro_ = false;
    // Focus came with a click: that click selects all instead of placing the caret.
    bool selecionarNoClique_ = false;
};

} // namespace zelta
