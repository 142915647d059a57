#pragma once
// The standard message: a big red text above every other window, for the
// operator of the line, with an optional error sound.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace zelta {

class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    // Results of the buttons (Ok is QDialog::Accepted).
    enum Resultado { ResultadoOk = 1, ResultadoSim = 6, ResultadoNao = 7 };

    explicit TF_MensagemPadrao(QWidget *parent = nullptr);

    QFrame *pnlMsg;
    QLabel *lblMsg;
    QPushButton *btnOk;
    QPushButton *btnSim;
    QPushButton *btnNao;
    bool DisparaSomErro = false; // play the error sound when shown

    // The error sound, or the system beep when its file is missing. Never
    // raises: a station without sound still gets its message.
    void TocarSomErro();

    // The error sound's file: setting "som/arquivo_erro" of the module's
    // settings file, a relative path taken from that file's folder; by
    // default "Erro.wav" in the same folder.
    static QString arquivoSomErro();

protected:
    void showEvent(QShowEvent *e) override;
    virtual void FormShow();
};

// Shows `texto` (trimmed) in letters of `tamanhoFonte` points and waits for
// the operator to close it; `tocarSom` plays the error sound first. The
// window lives for this one message. Callable from any thread: a worker's
// message is shown by the main thread while the worker waits.
void MostrarMensagemPadrao(const QString &texto, int tamanhoFonte, bool tocarSom);

} // namespace zelta
