#pragma once
// The on-screen report preview: a maximised window around the page viewer
// with page navigation, a page box, a zoom list, printing, saving as PDF
// and closing. Works for any banded report. The caller creates it for one
// report, runs Execute and releases it.
#include "forms/relatorio/RelatorioBandas.h"

#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

namespace zelta {

class TNumEdit;
class VisualizadorRelatorio;

class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget *parent = nullptr);

    // Shows the report modally; it is generated as the window appears.
    // The report must outlive the call.
    int Execute(const relatorio::RelatorioBandas &relatorio);

    // Name of the print job and of the PDF ("Tabela de Erros do PLC / ERP").
    void definirNomeDocumento(const QString &nome) { nomeDocumento_ = nome; }

    // The report to any paged device; false when it cannot be painted.
    bool imprimir(QPagedPaintDevice &dispositivo) const;
    bool salvarPdf(const QString &arquivo) const;

    // How "&PDF" asks for the file (a save dialog unless replaced); an
    // empty answer cancels.
    void definirEscolhaArquivoPdf(std::function<QString()> escolha) { escolhaArquivoPdf_ = std::move(escolha); }

    QToolButton *B_Sair;
    QToolButton *B_Imprime;
    QToolButton *B_Pdf;
    QToolButton *SpeedButton3; // first page
    QToolButton *SpeedButton4; // previous page
    TNumEdit *NumEdit1;        // page box
    QToolButton *SpeedButton5; // next page
    QToolButton *SpeedButton6; // last page
    QComboBox *AdrockComboBox1; // zoom
    VisualizadorRelatorio *ppViewer1;
    QLabel *L_Status;
    QMenu *PopupMenu1;
    QAction *Imprime1;     // Ctrl+P
    QAction *Pdf1;
    QAction *Irparapgina1; // Ctrl+G
    QAction *Zoom1;        // Ctrl+Z
    QAction *Sair1;        // Esc

protected:
    virtual void FormShow();
    virtual void NumEdit1Enter();
    virtual void NumEdit1Exit();
    // True when the key was used.
    virtual bool NumEdit1KeyDown(QKeyEvent *tecla);
    virtual void AdrockComboBox1Change();
    virtual void B_ImprimeClick();
    virtual void B_PdfClick();

    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *alvo, QEvent *evento) override;

private:
    QString nomeArquivoSugerido() const;

    const relatorio::RelatorioBandas *relatorio_ = nullptr;
    bool Executed = false;
    QString nomeDocumento_;
    std::function<QString()> escolhaArquivoPdf_;
};

} // namespace zelta
