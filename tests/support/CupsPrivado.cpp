#include "support/CupsPrivado.h"

#include "support/Espera.h"
#include "support/ProcessoFilho.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QTcpServer>
#include <cstdlib>
#include <cups/cups.h>

namespace zelta::teste {

namespace {

constexpr const char *Cupsd = "/usr/sbin/cupsd";
constexpr const char *Lpadmin = "/usr/sbin/lpadmin";
constexpr const char *BinariosCups = "/usr/lib/cups";

// Writes the job (a file argument, or standard input) under a temporary name
// and renames it, so that a file that can be seen is complete. Called with no
// arguments it is device discovery: it has nothing to offer.
constexpr const char *BackendCaptura = R"(#!/bin/sh
[ $# -eq 0 ] && exit 0
pasta="${DEVICE_URI#captura:}"
mkdir -p "$pasta" || exit 1
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$pasta/.job-$1" && mv "$pasta/.job-$1" "$pasta/job-$1"
)";

bool Gravar(const QString &caminho, const QByteArray &conteudo, QFileDevice::Permissions permissoes) {
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(conteudo) == conteudo.size() &&
           f.setPermissions(permissoes);
}

quint16 PortaLivre() {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

} // namespace

CupsPrivado::CupsPrivado() {
    if (!QFile::exists(QString::fromLatin1(Cupsd))) {
        motivo_ = QStringLiteral("cupsd não instalado (%1)").arg(QString::fromLatin1(Cupsd));
        return;
    }
    if (!dir_.isValid()) {
        motivo_ = QStringLiteral("sem pasta temporária");
        return;
    }
    // A free port can be taken between the look and cupsd's bind: try again.
    for (int tentativa = 0; tentativa < 3 && !ativo_; ++tentativa) ativo_ = iniciar();
    if (!ativo_) return;
    apontarClientes();
}

CupsPrivado::~CupsPrivado() {
    if (cupsd_.state() != QProcess::NotRunning) {
        cupsd_.terminate(); // SIGTERM to our own child, by its PID
        if (!cupsd_.waitForFinished(5000)) {
            cupsd_.kill();
            cupsd_.waitForFinished(2000);
        }
    }
    restaurarAmbiente();
}

void CupsPrivado::apontarClientes() {
    const QDir d(dir_.path());
    d.mkpath(QStringLiteral("cliente/.cups"));
    const QByteArray cliente = QFile::encodeName(d.filePath(QStringLiteral("cliente")));
    const QList<std::pair<QByteArray, std::optional<QByteArray>>> novos = {
        {"CUPS_SERVER", servidor().toLatin1()},
        {"CUPS_SERVERROOT", cliente}, // client.conf and lpoptions: none there
        {"HOME", cliente},            // ~/.cups/lpoptions: none there
        {"LPDEST", std::nullopt},
        {"PRINTER", std::nullopt},
    };
    for (const auto &[nome, valor] : novos) {
        ambienteAnterior_.append({nome, qEnvironmentVariableIsSet(nome.constData())
                                            ? std::optional<QByteArray>(qgetenv(nome.constData()))
                                            : std::nullopt});
        if (valor)
            qputenv(nome.constData(), *valor);
        else
            qunsetenv(nome.constData());
    }
    cupsSetServer(servidor().toLatin1().constData()); // this thread's libcups already read the old value
}

void CupsPrivado::restaurarAmbiente() {
    for (const auto &[nome, valor] : ambienteAnterior_) {
        if (valor)
            qputenv(nome.constData(), *valor);
        else
            qunsetenv(nome.constData());
    }
    ambienteAnterior_.clear();
    cupsSetServer(nullptr);
}

QString CupsPrivado::servidor() const { return QStringLiteral("127.0.0.1:%1").arg(porta_); }

bool CupsPrivado::iniciar() {
    porta_ = PortaLivre();
    const QString raiz = dir_.path();
    const QDir d(raiz);
    for (const char *sub : {"bin/backend", "spool", "cache", "state", "tmp", "log", "saida"})
        d.mkpath(QLatin1String(sub));
    // ServerBin: the system's programs (cups-exec above all) plus our backend.
    for (const char *sub : {"daemon", "filter", "notifier", "driver", "monitor"}) {
        const QString origem = QStringLiteral("%1/%2").arg(QLatin1String(BinariosCups), QLatin1String(sub));
        const QString link = d.filePath(QStringLiteral("bin/") + QLatin1String(sub));
        if (QFile::exists(origem) && !QFile::exists(link)) QFile::link(origem, link);
    }
    // Owner-only: as root, cupsd runs such a backend as root and accepts it
    // only when nobody else can change it; as a user it runs as that user.
    if (!Gravar(d.filePath(QStringLiteral("bin/backend/captura")), BackendCaptura,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        motivo_ = QStringLiteral("não foi possível gravar o backend de captura");
        return false;
    }
    const QByteArray cupsdConf = QStringLiteral("Listen 127.0.0.1:%1\n"
                                                "LogLevel debug\n"
                                                "Browsing Off\n"
                                                "WebInterface No\n"
                                                "DefaultAuthType None\n"
                                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                "    Allow all\n  </Limit>\n</Policy>\n")
                                     .arg(porta_)
                                     .toLatin1();
    const QByteArray arquivosConf = QStringLiteral("ServerRoot %1\n"
                                                   "ServerBin %1/bin\n"
                                                   "RequestRoot %1/spool\n"
                                                   "CacheDir %1/cache\n"
                                                   "StateDir %1/state\n"
                                                   "TempDir %1/tmp\n"
                                                   "ErrorLog %1/log/error_log\n"
                                                   "AccessLog %1/log/access_log\n"
                                                   "PageLog %1/log/page_log\n"
                                                   "Sandboxing relaxed\n")
                                        .arg(raiz)
                                        .toLocal8Bit();
    const auto leitura =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!Gravar(d.filePath(QStringLiteral("cupsd.conf")), cupsdConf, leitura) ||
        !Gravar(d.filePath(QStringLiteral("cups-files.conf")), arquivosConf, leitura)) {
        motivo_ = QStringLiteral("não foi possível gravar a configuração do cupsd");
        return false;
    }

    cupsd_.setProgram(QString::fromLatin1(Cupsd));
    cupsd_.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), d.filePath(QStringLiteral("cupsd.conf")),
                         QStringLiteral("-s"), d.filePath(QStringLiteral("cups-files.conf"))});
    cupsd_.setStandardOutputFile(d.filePath(QStringLiteral("log/cupsd.out")));
    cupsd_.setStandardErrorFile(d.filePath(QStringLiteral("log/cupsd.out")), QIODevice::Append);
    // A log from an earlier try must not say "listening" for this one.
    QFile::remove(d.filePath(QStringLiteral("log/error_log")));
    cupsd_.start();
    if (!cupsd_.waitForStarted(5000)) {
        motivo_ = QStringLiteral("cupsd não iniciou: ") + cupsd_.errorString();
        return false;
    }
    // Ready once it says in its log that it listens on our port (it logs
    // that after listen(): later connections wait in the backlog). Woken by
    // the log's changes and by cupsd's end.
    const QString log = d.filePath(QStringLiteral("log/error_log"));
    const QByteArray pronto = QStringLiteral("Listening to 127.0.0.1:%1 ").arg(porta_).toLatin1();
    QFileSystemWatcher vigia({d.filePath(QStringLiteral("log"))});
    bool terminou = false;
    QObject::connect(&cupsd_, &QProcess::finished, &vigia, [&] { terminou = true; });
    const bool ouvindo = esperarEvento(
        [&] {
            if (terminou || cupsd_.state() == QProcess::NotRunning) return true;
            if (!vigia.files().contains(log) && QFile::exists(log)) vigia.addPath(log);
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(pronto);
        },
        std::chrono::seconds(15));
    if (terminou || cupsd_.state() == QProcess::NotRunning) {
        motivo_ = QStringLiteral("cupsd terminou ao iniciar (código %1): %2").arg(cupsd_.exitCode()).arg(fimDoLog());
        return false;
    }
    if (ouvindo) return true;
    motivo_ = QStringLiteral("cupsd não atendeu na porta %1: %2").arg(porta_).arg(fimDoLog());
    cupsd_.kill();
    cupsd_.waitForFinished(2000);
    return false;
}

QString CupsPrivado::fimDoLog() const {
    QString texto;
    for (const char *nome : {"log/cupsd.out", "log/error_log"}) {
        QFile f(QDir(dir_.path()).filePath(QLatin1String(nome)));
        if (f.open(QIODevice::ReadOnly)) texto += QString::fromLocal8Bit(f.readAll().right(1500));
    }
    return texto.trimmed();
}

bool CupsPrivado::executar(const QStringList &argumentos, QString *saida) {
    const ResultadoPrograma r = executarPrograma(QString::fromLatin1(Lpadmin),
                                                 QStringList{QStringLiteral("-h"), servidor()} + argumentos, 15s);
    if (saida) *saida = QString::fromLocal8Bit(r.saida + r.erros);
    return r.ok();
}

bool CupsPrivado::criarFila(const QString &nome, bool padrao) {
    if (!ativo_) return false;
    const QString pasta = QDir(dir_.path()).filePath(QStringLiteral("saida/") + nome);
    QDir().mkpath(pasta);
    QString saida;
    // "-m raw" still works in this CUPS, with a deprecation warning on output.
    if (!executar({QStringLiteral("-p"), nome, QStringLiteral("-E"), QStringLiteral("-v"),
                   QStringLiteral("captura:") + pasta, QStringLiteral("-m"), QStringLiteral("raw")},
                  &saida)) {
        motivo_ = QStringLiteral("lpadmin não criou a fila %1: %2").arg(nome, saida);
        return false;
    }
    return !padrao || executar({QStringLiteral("-d"), nome});
}

bool CupsPrivado::semPadrao() {
    // lpadmin has no "no default": a class-free server loses its default when
    // the default queue is deleted, so the default moves to a throw-away queue.
    const QString nome = QStringLiteral("padrao_descartavel");
    return criarFila(nome, true) && executar({QStringLiteral("-x"), nome});
}

std::optional<QByteArray> CupsPrivado::esperarTrabalho(const QString &fila, int limiteMs) {
    const QDir pasta(QDir(dir_.path()).filePath(QStringLiteral("saida/") + fila));
    QDir().mkpath(pasta.path());
    // The backend renames a whole job into the folder: that change wakes us.
    QFileSystemWatcher vigia({pasta.path()});
    std::optional<QByteArray> trabalho;
    esperarEvento(
        [&] {
            const QStringList nomes = pasta.entryList({QStringLiteral("job-*")}, QDir::Files, QDir::Name);
            for (const QString &n : nomes) {
                const QString caminho = pasta.filePath(n);
                if (entregues_.contains(caminho)) continue;
                entregues_.insert(caminho);
                QFile f(caminho);
                if (f.open(QIODevice::ReadOnly)) {
                    trabalho = f.readAll();
                    return true;
                }
            }
            return false;
        },
        std::chrono::milliseconds(limiteMs));
    return trabalho;
}

int CupsPrivado::quantidadeTrabalhos(const QString &fila) const {
    cups_job_t *trabalhos = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, fila.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, trabalhos);
    return n;
}

} // namespace zelta::teste
