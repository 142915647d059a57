/*
 * Builds and shows the standard message dialog: a fixed-size sunken panel holding a centred,
 * word-wrapped red label and three buttons, each of which ends the modal loop with its own result
 * code. MostrarMensagemPadrao hands the work to the main thread, where mostrarMensagem creates a
 * fresh dialog, sets its font size, text and sound flag, leaves only Ok visible and runs exec().
 * When the dialog appears, showEvent calls FormShow, which plays the error sound only if
 * DisparaSomErro was set before exec().
 */
#include "forms/MensagemPadrao.h"

#include "core/Configuracao.h"
#include "core/Texto.h"
#include "core/ThreadPrincipal.h"
#include "forms/TocadorSom.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

namespace zelta {

namespace {

// Gives all three dialog buttons the same look: bold 12-point text over a standard style icon, at
// least 100 by 33 pixels, owned by pai.
QPushButton *botao(QWidget *pai, const QString &texto, QStyle::StandardPixmap figura) {
    auto *b = new QPushButton(pai->style()->standardIcon(figura), texto, pai);
    QFont f = b->font();
    f.setBold(true);
    f.setPointSize(12);
    b->setFont(f);
    b->setMinimumSize(100, 33);
    return b;
}

} // namespace

TF_MensagemPadrao::TF_MensagemPadrao(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Mensagem"));
    // A dialog frame without the title bar's buttons, above every window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(710, 295);

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    pnlMsg = new QFrame(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    pnlMsg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlMsg->setLineWidth(3);
    raiz->addWidget(pnlMsg);

    auto *conteudo = new QVBoxLayout(pnlMsg);
    conteudo->setContentsMargins(11, 6, 11, 6);
    conteudo->setSpacing(4);

    lblMsg = new QLabel(pnlMsg);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setFixedSize(682, 242);
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    // Plain text, so characters that look like markup are shown exactly as written.
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setFont(QFont(QStringLiteral("Verdana"), 14, QFont::Bold));
    QPalette pal = lblMsg->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(pal);
    conteudo->addWidget(lblMsg, 0, Qt::AlignHCenter);

    btnOk = botao(pnlMsg, QStringLiteral("Ok"), QStyle::SP_DialogOkButton);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnSim = botao(pnlMsg, QStringLiteral("&Sim"), QStyle::SP_DialogYesButton);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnNao = botao(pnlMsg, QStringLiteral("&Não"), QStyle::SP_DialogNoButton);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    // done() closes the dialog and makes exec() return the given code, so Ok returns 1, Sim 6 and
    // Não 7.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(ResultadoOk); });
    connect(btnSim, &QPushButton::clicked, this, [this] { done(ResultadoSim); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(ResultadoNao); });

    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnSim);
    botoes->addWidget(btnOk);
    botoes->addWidget(btnNao);
    botoes->addStretch();
    conteudo->addLayout(botoes);
}

QString TF_MensagemPadrao::arquivoSomErro() {
    const Configuracao cfg;
    const QDir pasta = QFileInfo(cfg.arquivo()).absoluteDir();
    const QString arquivo = cfg.valor(QStringLiteral("som/arquivo_erro"));
    // The setting is empty, so the default is used: a settings file at /opt/m/cfg.ini gives
    // /opt/m/Erro.wav.
    if (arquivo.isEmpty()) return pasta.filePath(QStringLiteral("Erro.wav"));
    // A relative setting such as sons/alerta.wav resolves against that same folder; an absolute
    // one is used unchanged.
    return QDir::isAbsolutePath(arquivo) ? arquivo : pasta.filePath(arquivo);
}

void TF_MensagemPadrao::TocarSomErro() {
    try {
        const QString arquivo = arquivoSomErro();
        // isFile is false both for a missing path and for a directory, and both cases fall back to
        // the beep.
        if (QFileInfo(arquivo).isFile()) tocadorSom().tocarArquivo(arquivo);
        else tocadorSom().bip();
    } catch (...) {
        // No sound is no reason to lose the message.
    }
}

void TF_MensagemPadrao::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    FormShow();
}

void TF_MensagemPadrao::FormShow() {
    // No event processing here: the modal loop has not started yet, and a
    // call that closed the window now would leave exec() waiting forever.
    if (DisparaSomErro) TocarSomErro();
}

namespace {

void mostrarMensagem(const QString &texto, int tamanhoFonte, bool tocarSom) {
    // The dialog has no parent and is owned here, so it is destroyed when this function returns
    // after exec().
    const std::unique_ptr<TF_MensagemPadrao> f = std::make_unique<TF_MensagemPadrao>();
    QFont fonte = f->lblMsg->font();
    // A size of zero or less keeps the label's 14-point Verdana.
    if (tamanhoFonte > 0) fonte.setPointSize(tamanhoFonte);
    f->lblMsg->setFont(fonte);
    f->lblMsg->setText(Aparar(texto));
    f->DisparaSomErro = tocarSom;
    // Only Ok is offered here; Sim and Não stay hidden.
    f->btnSim->hide();
    f->btnNao->hide();
    f->btnOk->show();
    f->exec();
}

} // namespace

void MostrarMensagemPadrao(const QString &texto, int tamanhoFonte, bool tocarSom) {
    // The lambda captures the arguments by reference; the header says the calling worker waits
    // while the main thread shows the message, so the arguments are still alive when the lambda
    // runs.
    ExecutarNaThreadPrincipal([&] { mostrarMensagem(texto, tamanhoFonte, tocarSom); });
}

} // namespace zelta
