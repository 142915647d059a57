#pragma once
// The module's error handler and the dialog that shows errors: the user
// sees the message the database maps the technical text to; the technical
// text stays available for the support staff through the context menu.
// Errors from the on-line accounting ("CTB_ONLINE") open the listing of
// inconsistencies instead.
#include <QObject>
#include <QString>
#include <exception>
#include <memory>

class QAction;
class QDialog;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace zelta {

class TF_Erro : public QObject {
    Q_OBJECT
public:
    explicit TF_Erro(QObject *parent = nullptr);
    ~TF_Erro() override;

    // The handler of every error that escapes an event handler of the
    // module's windows. Database errors of its own statements propagate.
    // Callable from any thread (the dialog is always shown by the main
    // thread; the calling worker waits for it).
    void Translate(QObject *Sender, const std::exception &E);

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

    // The window and its parts; built the first time they are needed (the
    // module may load before any application object exists).
    QDialog *janela();
    QPlainTextEdit *Memo1();
    QPushButton *SpeedButton1();
    QMenu *PopupMenu1();
    QAction *Copiarinformaestcnicas1();
    QAction *Fechar1();

    const QString &mensagemTecnica() const { return sMensagemTecnica; }
    // The text the copy item puts on the clipboard.
    QString informacoesTecnicas();

private:
    void construir();
    void traduzirEMostrar(const QString &mensagem, const QString &tecnica);
    void processarContabilizacao();

    QString sMensagemTecnica;
    std::unique_ptr<QDialog> janela_;
    QPlainTextEdit *memo_ = nullptr;
    QPushButton *ok_ = nullptr;
    QMenu *menu_ = nullptr;
    QAction *copiar_ = nullptr;
    QAction *fechar_ = nullptr;
};

} // namespace zelta
