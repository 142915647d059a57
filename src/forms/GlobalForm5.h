#pragma once
// Root of the module's screens: a window with a white tool-bar strip at the
// top, into which derived screens put their buttons, and a client area below
// it for their contents.
#include <QDialog>

class QFrame;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace zelta {

class TF_Global_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget *parent = nullptr);

    QFrame *Panel_ToolBar;     // the white strip, 37 px
    QFrame *Panel_TopToolBar;  // spacing above the tool bar, 5 px
    QToolBar *ToolBar1;        // 30 px; buttons 70 x 26
    QWidget *Panel_Separator_1;
    QFrame *Bevel_Panel;       // the line under the tool bar

    // Where derived screens lay out their contents.
    QWidget *areaCliente() const { return areaCliente_; }

    // A flat tool-bar button in the strip's style, appended to ToolBar1.
    QToolButton *adicionarBotao(const QString &texto, const QString &dica, const QIcon &icone);
    // A thin divider between groups of buttons.
    void adicionarDivisor();

private:
    QWidget *areaCliente_;
};

} // namespace zelta
