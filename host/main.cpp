// Stand-in host: connects to the ERP database, leaves its connection
// parameters for the module in the session table (never a secret),
// loads the module from its own folder and drives its three exports.
#include "AcoesFinais.h"
#include "ParametrosSessao.h"
#include "Verificacao.h"

#include "db/DatabaseError.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Filled by lerOpcoes; each field keeps its default when its option is absent.
struct Opcoes {
    std::string conninfo;
    // A double, because VerificarRotinas takes the company as a double, while the session row
    // receives it truncated to int.
    double empresa = 1;
    int idioma = 1;
    bool modal = false;
    bool semAplicacao = false;
    bool soVerificar = false;
    std::string captura;
    // Zero or less means the windows are never closed on a timer.
    int fecharAposMs = 0;
    double linha = -1;   // line to select on open (-1: leave the first)
    bool iniciar = false;
    int responderAposMs = -1; // answer each message box after MS (-1: nobody answers)
    bool mostrarProgresso = false;
    bool reimprimir = false;  // before closing: reprint the newest recorded box's label
    std::string resumoPdf;    // before closing: the day summary saved here
};

int uso() {
    std::fprintf(stderr,
                 "uso: zelta-host [opções] \"<conexão libpq>\"\n"
                 "  --empresa N        empresa deixada para o módulo (padrão 1)\n"
                 "  --idioma N         idioma deixado para o módulo (padrão 1)\n"
                 "  --modal            abre a estação modal (com a verificação do relógio)\n"
                 "  --sem-aplicacao    o hospedeiro não cria objeto de aplicação (o módulo cria)\n"
                 "  --verificar        só mostra relógio, estação, usuário e empresa\n"
                 "  --captura ARQ.png  salva uma imagem da tela antes de fechar\n"
                 "  --fechar-apos MS   fecha as janelas depois de MS milissegundos\n"
                 "  --linha ID         seleciona a linha de produção ID ao abrir a estação\n"
                 "  --iniciar          inicia a automação ao abrir a estação\n"
                 "  --responder-apos MS  responde cada caixa de mensagem MS milissegundos depois de aberta\n"
                 "  --mostrar-progresso  escreve cada texto novo da linha de progresso da estação\n"
                 "  --reimprimir       antes de fechar, reimprime a etiqueta da última caixa registrada\n"
                 "  --resumo-pdf ARQ   antes de fechar, salva o resumo do dia da linha em ARQ (PDF)\n"
                 "SIGTERM ou SIGINT fecham as janelas como --fechar-apos e descarregam o módulo.\n");
    // Status 2 marks a usage error, apart from the status 1 that main returns on runtime failures.
    return 2;
}

bool lerOpcoes(int argc, char **argv, Opcoes &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last matches none of the branches that need a
        // value, so the dash check rejects it. Any argument without a leading dash becomes the
        // conninfo, and the last one given wins.
        const bool temValor = i + 1 < argc;
        // atof and atoi turn malformed numbers into 0 rather than failing.
        if (a == "--empresa" && temValor) o.empresa = std::atof(argv[++i]);
        else if (a == "--idioma" && temValor) o.idioma = std::atoi(argv[++i]);
        else if (a == "--modal") o.modal = true;
        else if (a == "--sem-aplicacao") o.semAplicacao = true;
        else if (a == "--verificar") o.soVerificar = true;
        else if (a == "--captura" && temValor) o.captura = argv[++i];
        else if (a == "--fechar-apos" && temValor) o.fecharAposMs = std::atoi(argv[++i]);
        else if (a == "--linha" && temValor) o.linha = std::atof(argv[++i]);
        else if (a == "--iniciar") o.iniciar = true;
        else if (a == "--responder-apos" && temValor) o.responderAposMs = std::atoi(argv[++i]);
        else if (a == "--mostrar-progresso") o.mostrarProgresso = true;
        else if (a == "--reimprimir") o.reimprimir = true;
        else if (a == "--resumo-pdf" && temValor) o.resumoPdf = argv[++i];
        else if (!a.empty() && a[0] == '-') return false;
        else o.conninfo = a;
    }
    return true;
}

void fecharJanelas(const Opcoes &o) {
    // A box still open is answered first, as an operator would, and the
    // windows close once the code that opened it has gone on.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        std::printf("caixa de mensagem fechada: %s\n", modal->windowTitle().toUtf8().constData());
        std::fflush(stdout);
        modal->close();
        QTimer::singleShot(100, [o] { fecharJanelas(o); });
        return;
    }
    if (!o.captura.empty()) {
        if (QScreen *tela = QGuiApplication::primaryScreen()) {
            // grabWindow(0) takes the whole primary screen, not only the station window.
            const QPixmap imagem = tela->grabWindow(0);
            if (imagem.save(QString::fromStdString(o.captura)))
                std::printf("captura da tela: %s\n", QFileInfo(QString::fromStdString(o.captura)).absoluteFilePath().toUtf8().constData());
            else std::fprintf(stderr, "zelta-host: não foi possível salvar %s\n", o.captura.c_str());
            std::fflush(stdout);
        }
    }
    // The demo's last steps, once, after the picture (their dialogs would
    // be in it): the station window still open.
    static bool acoesFeitas = false;
    if (!acoesFeitas && (o.reimprimir || !o.resumoPdf.empty())) {
        acoesFeitas = true;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Only visible top-level windows named F_ProducaoAutomatizada get the actions.
            if (!w->isVisible() || w->objectName() != QLatin1String("F_ProducaoAutomatizada")) continue;
            if (o.reimprimir) ReimprimirUltimaCaixa(w);
            if (!o.resumoPdf.empty()) SalvarResumoPdf(w, QString::fromStdString(o.resumoPdf));
        }
    }
    // Closing the last visible window makes QApplication::exec return, since quitting on the last
    // window close is Qt's default; in modal mode the station's own loop ends instead.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->close();
}

void agendarFechamento(const Opcoes &o) {
    if (o.fecharAposMs <= 0) return;
    // Scheduled before exibir runs. In modal mode the timer fires inside the station window's own
    // loop, because exibir does not return until that window closes.
    QTimer::singleShot(o.fecharAposMs, [o] { fecharJanelas(o); });
}

// Selects the line and starts the automation as an operator would: through
// the station window's own controls, found by name (the module shows no
// more than its three entry points).
void agendarInicio(const Opcoes &o) {
    if (o.linha < 0 && !o.iniciar && !o.mostrarProgresso) return;
    // A zero-delay timer runs once an event loop turns, which is after exibir has shown the
    // window, whether inside its modal loop or in QApplication::exec.
    QTimer::singleShot(0, [o] {
        QWidget *janela = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String("F_ProducaoAutomatizada")) janela = w;
        if (!janela) {
            std::fprintf(stderr, "zelta-host: janela da estação não encontrada\n");
            return;
        }
        // What the operator reads on the screen, for whoever feeds the line
        // from outside: the station says there when it waits for a box.
        if (o.mostrarProgresso) {
            if (auto *progresso = janela->findChild<QLineEdit *>(QStringLiteral("edtprogresso"))) {
                std::printf("progresso: %s\n", progresso->text().toUtf8().constData());
                // The connection's context is the line edit itself, so the printing stops when
                // that widget is destroyed.
                QObject::connect(progresso, &QLineEdit::textChanged, progresso, [](const QString &t) {
                    std::printf("progresso: %s\n", t.toUtf8().constData());
                    std::fflush(stdout);
                });
            } else {
                std::fprintf(stderr, "zelta-host: linha de progresso não encontrada\n");
            }
        }
        if (o.linha >= 0) {
            auto *linhas = janela->findChild<QComboBox *>(QStringLiteral("DBLookupComboBox1"));
            // findData compares each item's data with a QVariant holding the double o.linha.
            const int i = linhas ? linhas->findData(o.linha) : -1;
            // A line missing from the list also skips the start, because this return leaves the
            // whole lambda.
            if (i < 0) {
                std::fprintf(stderr, "zelta-host: linha %g não está na lista da estação\n", o.linha);
                return;
            }
            linhas->setCurrentIndex(i);
            std::printf("linha selecionada: %s\n", linhas->currentText().toUtf8().constData());
        }
        if (o.iniciar) {
            auto *inicio = janela->findChild<QAbstractButton *>(QStringLiteral("btnInicio"));
            // The button is clicked only when enabled and labelled "Iniciar". Success is judged
            // afterwards by its label reading "Parar".
            if (inicio && inicio->isEnabled() && inicio->text() == QLatin1String("Iniciar")) inicio->click();
            if (inicio && inicio->text() == QLatin1String("Parar")) std::printf("automação iniciada\n");
            else std::fprintf(stderr, "zelta-host: a automação não pôde ser iniciada\n");
        }
        std::fflush(stdout);
    });
}

// SIGTERM/SIGINT: the handler only writes to a pipe; the main loop reads
// it and closes the windows as --fechar-apos does, so the module stops its
// run, releases its devices and unloads the normal way.
int g_sinais[2] = {-1, -1};

// Only write() is called here, which is allowed in a signal handler; the byte's value does not
// matter.
void aoSinal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_sinais[1], &c, 1);
}

void tratarSinais(const Opcoes &o) {
    if (::pipe(g_sinais) != 0) {
        std::perror("zelta-host: pipe");
        return;
    }
    // The notifier turns the pipe's read end into a Qt event, so fecharJanelas runs on the main
    // thread rather than inside the handler.
    auto *avisos = new QSocketNotifier(g_sinais[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(avisos, &QSocketNotifier::activated, avisos, [o] {
        char c;
        // One byte is read per activation, so each signal received leads to its own fecharJanelas
        // call.
        [[maybe_unused]] const ssize_t n = ::read(g_sinais[0], &c, 1);
        std::printf("sinal recebido: fechando as janelas\n");
        std::fflush(stdout);
        fecharJanelas(o);
    });
    struct sigaction sa {};
    sa.sa_handler = aoSinal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// The operator's stand-in: every message box that opens is answered (its
// default button, as closing it does) MS milliseconds later.
class Operador : public QObject {
public:
    Operador(int ms, QObject *pai) : QObject(pai), ms_(ms) {}

protected:
    // Reacts to every modal window, not only message boxes. The text printed is the box's text, or
    // else the window's non-empty labels joined with spaces.
    bool eventFilter(QObject *alvo, QEvent *e) override {
        if (e->type() == QEvent::Show && alvo->isWidgetType()) {
            auto *w = static_cast<QWidget *>(alvo);
            if (w->isWindow() && w->isModal()) {
                QPointer<QWidget> janela(w);
                // The timer's context is this, and the QPointer lets the check below skip a window
                // that was deleted in the meantime.
                QTimer::singleShot(ms_, this, [janela] {
                    // A window already closed some other way within ms is left alone.
                    if (!janela || !janela->isVisible()) return;
                    QString texto;
                    if (auto *m = qobject_cast<QMessageBox *>(janela.data())) texto = m->text();
                    else
                        for (const QLabel *l : janela->findChildren<QLabel *>())
                            if (!l->text().isEmpty()) texto += (texto.isEmpty() ? "" : " ") + l->text();
                    std::printf("caixa de mensagem respondida: %s%s%s\n", janela->windowTitle().toUtf8().constData(),
                                texto.isEmpty() ? "" : ": ", texto.simplified().toUtf8().constData());
                    std::fflush(stdout);
                    janela->close();
                });
            }
        }
        return false;
    }

private:
    int ms_;
};

} // namespace

int main(int argc, char **argv) {
    Opcoes o;
    // A missing connection string also prints the usage text.
    if (!lerOpcoes(argc, argv, o) || o.conninfo.empty()) return uso();

    PGconn *conn = PQconnectdb(o.conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "zelta-host: falha ao conectar: %s", PQerrorMessage(conn));
        PQfinish(conn);
        return 1;
    }
    QTextStream out(stdout);
    std::unique_ptr<QApplication> app;
    // With --sem-aplicacao no QApplication is created here, so the QCoreApplication::instance()
    // checks below decide whether the event-loop features apply.
    if (!o.semAplicacao) app = std::make_unique<QApplication>(argc, argv);

    int rc = 0;
    try {
        // Runs on the host's connection before anything is written to the session table; with
        // --verificar it is the only step.
        VerificarRotinas(conn, o.empresa, out);
        if (o.soVerificar) {
            PQfinish(conn);
            return 0;
        }
        // The company is truncated for the session row, so 2.7 is written as 2.
        if (!DeixarParametrosSessao(conn, o.conninfo, o.idioma, int(o.empresa))) throw std::runtime_error("não foi possível deixar os parâmetros da sessão");

        // The executable's canonical path with its last component removed: "/a/b/zelta-host" gives
        // "/a/b".
        const std::string pasta = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2).toStdString();
        const std::string caminho = pasta + "/libzelta_estacao.so";
        // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here
        // rather than later. RTLD_LOCAL keeps the module's symbols out of the global namespace.
        void *modulo = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!modulo) throw std::runtime_error(std::string("não foi possível carregar o módulo: ") + dlerror());
        using FnDBSync = void (*)(void *, PGconn *, void *);
        using FnExibir = void (*)(void *, unsigned char);
        using FnLibExit = void (*)();
        // These pointer types must match the module's exports exactly; the calls below pass null
        // for every void* argument.
        auto dbsync = reinterpret_cast<FnDBSync>(dlsym(modulo, "DBSync"));
        auto exibir = reinterpret_cast<FnExibir>(dlsym(modulo, "Ex_F_ProducaoAutomatizada"));
        auto libexit = reinterpret_cast<FnLibExit>(dlsym(modulo, "LibExit"));
        if (!dbsync || !exibir || !libexit) throw std::runtime_error("o módulo não tem as três entradas");

        // Hands the live connection to the module before its window opens.
        dbsync(nullptr, conn, nullptr);
        out << "Módulo carregado; abrindo a estação (" << (o.modal ? "modal" : "não modal") << ")\n";
        out.flush();
        tratarSinais(o);
        // The operator filter is installed only when an application object exists at this point.
        if (o.responderAposMs >= 0 && QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(new Operador(o.responderAposMs, QCoreApplication::instance()));
        agendarFechamento(o);
        agendarInicio(o);
        // In modal mode exibir returns only after the window closes; otherwise it returns at once
        // and QApplication::exec runs the loop below.
        exibir(nullptr, o.modal ? 1 : 0);
        if (!o.modal && QCoreApplication::instance()) QApplication::exec();
        // LibExit runs before dlclose, while the module's code is still mapped.
        libexit();
        dlclose(modulo);
        out << "Módulo descarregado\n";
    } catch (const zelta::db::DatabaseError &e) {
        std::fprintf(stderr, "zelta-host: %s\n", e.textoTecnico().toUtf8().constData());
        rc = 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zelta-host: %s\n", e.what());
        rc = 1;
    }
    // The QApplication is destroyed before the connection is finished. On the exception paths the
    // module is not unloaded.
    app.reset();
    PQfinish(conn);
    return rc;
}
