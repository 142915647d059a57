#include "module/FormErro.h"

#include "core/Erro.h"
#include "core/ThreadPrincipal.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "forms/ProcessarContabilizacaoInconsistencia.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace zelta {
namespace {

// White card with a navy frame and a soft band on the left. Enter closes
// it from any of its parts (the memo keeps the focus).
class JanelaErro : public QDialog {
public:
    using QDialog::QDialog;
    QAction *fechar = nullptr;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override {
        if (ev->type() == QEvent::KeyPress && fechar) {
            const int k = static_cast<QKeyEvent *>(ev)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                fechar->trigger();
                return true;
            }
        }
        return QDialog::eventFilter(obj, ev);
    }
    void keyPressEvent(QKeyEvent *ev) override {
        if (!eventFilter(this, ev)) QDialog::keyPressEvent(ev);
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QLinearGradient g(0, 0, 90, 0);
        g.setColorAt(0, QColor(0xd6, 0xe2, 0xf3));
        g.setColorAt(1, Qt::white);
        p.fillRect(QRect(0, 0, 90, height()), g);
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
};

QString mensagemDe(const std::exception &e) {
    if (const auto *z = dynamic_cast<const Erro *>(&e)) return z->mensagem();
    return QString::fromUtf8(e.what());
}

} // namespace

TF_Erro::TF_Erro(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("F_Erro")); }

TF_Erro::~TF_Erro() {
    // Deleted with a host's application object, after it tore its windows
    // down: a widget must not be deleted without one, so the window is left
    // to the process's end.
    if (!QCoreApplication::instance()) (void)janela_.release();
}

void TF_Erro::construir() {
    if (janela_) return;
    janela_ = std::make_unique<JanelaErro>(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    QDialog *w = janela_.get();
    w->setObjectName(QStringLiteral("F_Erro"));
    w->setWindowTitle(QStringLiteral("Mensagem"));
    w->setFixedSize(479, 208);
    QFont fonte(QStringLiteral("MS Sans Serif"), 8);
    w->setFont(fonte);

    auto *icone = new QLabel(w);
    icone->setObjectName(QStringLiteral("Image2"));
    icone->setGeometry(18, 24, 53, 57);
    icone->setPixmap(w->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    icone->setAlignment(Qt::AlignCenter);

    memo_ = new QPlainTextEdit(w);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setGeometry(100, 24, 305, 90);
    memo_->setReadOnly(true);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette cores = memo_->palette();
    cores.setColor(QPalette::Text, QColor(0, 0, 128));
    cores.setColor(QPalette::Base, Qt::white);
    memo_->setPalette(cores);
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);

    ok_ = new QPushButton(QStringLiteral("&OK"), w);
    ok_->setObjectName(QStringLiteral("SpeedButton1"));
    ok_->setGeometry(190, 160, 100, 25);
    ok_->setFlat(true);
    ok_->setCursor(Qt::PointingHandCursor);
    ok_->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    ok_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(ok_, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });

    menu_ = new QMenu(w);
    menu_->setObjectName(QStringLiteral("PopupMenu1"));
    copiar_ = menu_->addAction(QStringLiteral("Copiar informações técnicas"));
    copiar_->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    fechar_ = menu_->addAction(QStringLiteral("Fechar"));
    fechar_->setObjectName(QStringLiteral("Fechar1"));
    fechar_->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    fechar_->setShortcutContext(Qt::WindowShortcut);
    w->addAction(fechar_);
    static_cast<JanelaErro *>(w)->fechar = fechar_;
    memo_->installEventFilter(w);
    QObject::connect(copiar_, &QAction::triggered, this, [this] { Copiarinformaestcnicas1Click(); });
    QObject::connect(fechar_, &QAction::triggered, this, [this] { SpeedButton1Click(); });
    QObject::connect(memo_, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint &pos) { menu_->popup(memo_->mapToGlobal(pos)); });
}

QDialog *TF_Erro::janela() {
    construir();
    return janela_.get();
}
QPlainTextEdit *TF_Erro::Memo1() {
    construir();
    return memo_;
}
QPushButton *TF_Erro::SpeedButton1() {
    construir();
    return ok_;
}
QMenu *TF_Erro::PopupMenu1() {
    construir();
    return menu_;
}
QAction *TF_Erro::Copiarinformaestcnicas1() {
    construir();
    return copiar_;
}
QAction *TF_Erro::Fechar1() {
    construir();
    return fechar_;
}

void TF_Erro::SpeedButton1Click() {
    if (janela_) janela_->done(QDialog::Accepted);
}

QString TF_Erro::informacoesTecnicas() {
    const QString crlf = QStringLiteral("\r\n");
    QString t = QStringLiteral("****** Mensagem Exibida ******") + crlf;
    const QString memo = Memo1()->toPlainText();
    if (!memo.isEmpty())
        for (const QString &linha : memo.split(u'\n')) t += linha + crlf;
    t += crlf + crlf;
    t += QStringLiteral("****** Mensagem Técnica ******") + crlf;
    t += sMensagemTecnica + crlf;
    return t;
}

void TF_Erro::Copiarinformaestcnicas1Click() { QGuiApplication::clipboard()->setText(informacoesTecnicas()); }

void TF_Erro::Translate(QObject *Sender, const std::exception &E) {
    // The dialog is a window: a worker's error is shown by the main thread,
    // and the worker waits until the operator closes it.
    if (!NaThreadPrincipal()) {
        ExecutarNaThreadPrincipal([&] { Translate(Sender, E); });
        return;
    }
    const QString mensagem = mensagemDe(E);
    if (mensagem.contains(QStringLiteral("CTB_ONLINE"), Qt::CaseSensitive)) {
        processarContabilizacao();
        return;
    }
    // Support staff get everything the server said; the translation works
    // on the message itself.
    const auto *dbErro = dynamic_cast<const db::DatabaseError *>(&E);
    traduzirEMostrar(mensagem, dbErro ? dbErro->textoTecnico() : mensagem);
}

void TF_Erro::traduzirEMostrar(const QString &mensagem, const QString &tecnica) {
    sMensagemTecnica = tecnica;
    QString texto;
    {
        db::Query q(QStringLiteral("Data_Base"));
        q.setSql(QStringLiteral("select zelta.pkg_erro__mensagem_erro(:1) mensagem"));
        q.paramByName(QStringLiteral("1")).setText(mensagem);
        q.open();
        texto = q.fieldByName(QStringLiteral("mensagem")).asString();
    }
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1()->setPlainText(texto);
    memo_->setFocus();
    janela_->exec();
}

void TF_Erro::processarContabilizacao() {
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(QStringLiteral("CALL ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA()"));
    q.execSql();
    const auto limpar = [] {
        db::Query z(QStringLiteral("Data_Base"));
        z.setSql(QStringLiteral("DO $$ BEGIN "
                                "CALL ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA(); "
                                "DELETE FROM ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO; "
                                "END $$"));
        z.execSql();
    };
    try {
        auto listagem = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
        if (listagem->quantidadeInconsistencias() > 0) listagem->exec();
    } catch (...) {
        limpar();
        throw;
    }
    limpar();
}

} // namespace zelta
