#include "support/PostgresPrivado.h"

#include "db/Database.h"
#include "db/Migrator.h"
#include "support/ProcessoFilho.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <libpq-fe.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelta::teste {
namespace {

const QString kBanco = QStringLiteral("zelta");

QString pastaBinarios() {
    // The server's own programs: where pg_config says, else the packaged 15.
    const ResultadoPrograma r = executarPrograma(QStringLiteral("pg_config"), {QStringLiteral("--bindir")}, 10s);
    const QString pasta = QString::fromLocal8Bit(r.saida).trimmed();
    if (r.ok() && QFileInfo::exists(pasta + QStringLiteral("/initdb"))) return pasta;
    return QStringLiteral("/usr/lib/postgresql/15/bin");
}

void falhar(const QString &o_que, const ResultadoPrograma &r) {
    throw std::runtime_error((o_que + QStringLiteral(": ") + QString::fromLocal8Bit(r.erros + r.saida)).toStdString());
}

// Runs `sql`; returns the first value of the last result (empty if none).
QString consultarEm(const QString &info, const QString &sql, const QStringList &parametros = {}) {
    PGconn *c = PQconnectdb(info.toUtf8().constData());
    PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string m = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("servidor privado sem conexão: " + m);
    }
    PGresult *r = nullptr;
    if (parametros.isEmpty()) {
        r = PQexec(c, sql.toUtf8().constData());
    } else {
        std::vector<QByteArray> textos;
        std::vector<const char *> valores;
        for (const QString &p : parametros) textos.push_back(p.toUtf8());
        for (const QByteArray &t : textos) valores.push_back(t.constData());
        r = PQexecParams(c, sql.toUtf8().constData(), int(valores.size()), nullptr, valores.data(), nullptr, nullptr, 0);
    }
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string m = PQresultErrorMessage(r);
    const QString valor = PQntuples(r) > 0 && PQnfields(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(m);
    return valor;
}

void executarEm(const QString &info, const QString &sql) { consultarEm(info, sql); }

std::atomic<int> g_migradores{0};

} // namespace

PostgresPrivado::PostgresPrivado(const QStringList &hbaAntes)
    // Short, in /tmp: the socket's path must fit in 107 bytes.
    : pasta_(QStringLiteral("/tmp/zt_pg_XXXXXX")) {
    prepararPasta();
    const QStringList initdb{bin(QStringLiteral("initdb")), QStringLiteral("-D"), dados_, QStringLiteral("-U"), dono_,
                             QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                             QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=reject"),
                             QStringLiteral("--no-sync")};
    const ResultadoPrograma r = comoRoot_ ? executarPrograma(QStringLiteral("runuser"),
                                                             QStringList{QStringLiteral("-u"), dono_, QStringLiteral("--")} + initdb, 120s)
                                          : executarPrograma(initdb.first(), initdb.mid(1), 120s);
    if (!r.ok()) falhar(QStringLiteral("initdb"), r);

    // Socket only, in the private folder; durability is not what these
    // tests are about.
    QFile conf(dados_ + QStringLiteral("/postgresql.conf"));
    if (!conf.open(QIODevice::Append | QIODevice::Text)) throw std::runtime_error("postgresql.conf inacessível");
    conf.write(QStringLiteral("\nlisten_addresses = ''\nunix_socket_directories = '%1'\nport = %2\n"
                              "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n")
                   .arg(pasta_.path())
                   .arg(porta_)
                   .toUtf8());
    conf.close();
    QFile hba(dados_ + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error("pg_hba.conf inacessível");
    // ("all" does not cover replication: a standby copies and follows over
    // the socket too.)
    hba.write((hbaAntes.join(u'\n') + QStringLiteral("\nlocal all all trust\nlocal replication all trust\n")).toUtf8());
    hba.close();

    iniciar();
    executarEm(conninfoBanco(QStringLiteral("postgres")), QStringLiteral("CREATE DATABASE ") + kBanco);
    db::Database migrador(QStringLiteral("zt_pg_privado_migrador_%1").arg(g_migradores.fetch_add(1)));
    migrador.setTempos({10, 0});
    migrador.setParams({QStringLiteral("SERVER NAME=") + conninfo()});
    db::applyMigrations(migrador, QStringLiteral(ZELTA_SQL_DIR "/migrations"));
}

void PostgresPrivado::prepararPasta() {
    if (!pasta_.isValid()) throw std::runtime_error("sem pasta temporária para o servidor privado");
    comoRoot_ = ::geteuid() == 0;
    if (comoRoot_) {
        // PostgreSQL refuses to run as root.
        const passwd *pw = ::getpwnam("postgres");
        if (!pw) throw std::runtime_error("sem o usuário postgres para rodar o servidor");
        if (::chown(pasta_.path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("não foi possível entregar a pasta ao usuário postgres");
        dono_ = QStringLiteral("postgres");
    } else {
        const passwd *pw = ::getpwuid(::geteuid());
        dono_ = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }
    ::chmod(pasta_.path().toLocal8Bit().constData(), 0700);
    dados_ = pasta_.path() + QStringLiteral("/dados");
}

PostgresPrivado::PostgresPrivado(EsperaDe de) : pasta_(QStringLiteral("/tmp/zt_pg_XXXXXX")) {
    prepararPasta();
    copiarDe(de.primario);
    iniciar();
}

void PostgresPrivado::copiarDe(const PostgresPrivado &primario) {
    const QStringList copia{bin(QStringLiteral("pg_basebackup")), QStringLiteral("-D"), dados_,
                            QStringLiteral("-h"), primario.pastaSocket(), QStringLiteral("-p"),
                            QString::number(primario.porta()), QStringLiteral("-U"), primario.dono_,
                            QStringLiteral("-X"), QStringLiteral("stream"), QStringLiteral("-c"),
                            QStringLiteral("fast"), QStringLiteral("-R"), QStringLiteral("--no-sync")};
    const ResultadoPrograma r = comoRoot_ ? executarPrograma(QStringLiteral("runuser"),
                                                             QStringList{QStringLiteral("-u"), dono_, QStringLiteral("--")} + copia, 120s)
                                          : executarPrograma(copia.first(), copia.mid(1), 120s);
    if (!r.ok()) falhar(QStringLiteral("pg_basebackup"), r);
    // The copied settings name the primary's socket folder; the later line wins.
    QFile conf(dados_ + QStringLiteral("/postgresql.conf"));
    if (!conf.open(QIODevice::Append | QIODevice::Text)) throw std::runtime_error("postgresql.conf inacessível");
    conf.write(QStringLiteral("\nunix_socket_directories = '%1'\n").arg(pasta_.path()).toUtf8());
}

void PostgresPrivado::refazerComoEsperaDe(const PostgresPrivado &primario) {
    if (noAr_) parar(QStringLiteral("immediate"));
    // The folder is the server's user's; as root it can be removed from here.
    if (!QDir(dados_).removeRecursively()) throw std::runtime_error("não foi possível apagar os dados antigos");
    copiarDe(primario);
    iniciar();
}

void PostgresPrivado::promover() {
    pgCtl({QStringLiteral("promote")});
    // pg_ctl -w returns when recovery ended; say so only when a write passes.
    executarAdmin(QStringLiteral("create temp table zt_promovido (n int); insert into zt_promovido values (1)"));
}

bool PostgresPrivado::emRecuperacao() const {
    return consultarAdmin(QStringLiteral("select pg_is_in_recovery()::text")) == QStringLiteral("true");
}

QString PostgresPrivado::consultarAdmin(const QString &sql, const QStringList &parametros) const {
    return consultarEm(conninfo(), sql, parametros);
}

PostgresPrivado::~PostgresPrivado() {
    if (!noAr_) return;
    const long pid = pidServidor();
    try {
        pgCtl({QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate")}, false);
    } catch (...) {
    }
    // Our own postmaster, by its pid, should pg_ctl have failed.
    if (pid > 0 && pidServidor() == pid) ::kill(pid_t(pid), SIGQUIT);
}

QString PostgresPrivado::bin(const QString &programa) const {
    static const QString pasta = pastaBinarios();
    return pasta + u'/' + programa;
}

void PostgresPrivado::pgCtl(const QStringList &argumentos, bool exigirSucesso) const {
    const QStringList comando = QStringList{bin(QStringLiteral("pg_ctl")), QStringLiteral("-D"), dados_,
                                            QStringLiteral("-l"), pasta_.path() + QStringLiteral("/servidor.log"),
                                            QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")} +
                                argumentos;
    const ResultadoPrograma r =
        comoRoot_ ? executarPrograma(QStringLiteral("runuser"),
                                     QStringList{QStringLiteral("-u"), dono_, QStringLiteral("--")} + comando, 90s)
                  : executarPrograma(comando.first(), comando.mid(1), 90s);
    if (exigirSucesso && !r.ok()) {
        // The server's own words are in its log.
        QFile log(pasta_.path() + QStringLiteral("/servidor.log"));
        QByteArray fim;
        if (log.open(QIODevice::ReadOnly)) fim = log.readAll().right(2000);
        falhar(QStringLiteral("pg_ctl ") + argumentos.join(u' ') + QStringLiteral("\n") + QString::fromLocal8Bit(fim), r);
    }
}

QString PostgresPrivado::conninfoBanco(const QString &banco, const QString &usuario) const {
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 sslmode=disable")
        .arg(pasta_.path())
        .arg(porta_)
        .arg(banco, usuario.isEmpty() ? dono_ : usuario);
}

QString PostgresPrivado::conninfo(const QString &usuario) const { return conninfoBanco(kBanco, usuario); }

void PostgresPrivado::executarAdmin(const QString &sql) const { executarEm(conninfo(), sql); }

void PostgresPrivado::reiniciar() {
    pgCtl({QStringLiteral("restart"), QStringLiteral("-m"), QStringLiteral("fast")});
    noAr_ = true;
}

void PostgresPrivado::parar(const QString &modo) {
    pgCtl({QStringLiteral("stop"), QStringLiteral("-m"), modo});
    noAr_ = false;
}

void PostgresPrivado::iniciar() {
    pgCtl({QStringLiteral("start")});
    noAr_ = true;
}

long PostgresPrivado::pidServidor() const {
    QFile f(dados_ + QStringLiteral("/postmaster.pid"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return QString::fromLatin1(f.readLine()).trimmed().toLong();
}

void PostgresPrivado::carregarPlantaDemo() const {
    const QDir pasta(QStringLiteral(ZELTA_SQL_DIR "/demo"));
    for (const QString &nome : pasta.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile arquivo(pasta.filePath(nome));
        if (!arquivo.open(QIODevice::ReadOnly)) throw std::runtime_error("sem acesso a " + nome.toStdString());
        executarAdmin(QString::fromUtf8(arquivo.readAll()));
    }
    executarAdmin(QString::fromUtf8(kLinhasDoOperadorParaOTeste));
}

ParPrimarioEspera::ParPrimarioEspera(const QStringList &hbaAntes) {
    servidores_[0] = std::make_unique<PostgresPrivado>(hbaAntes);
    servidores_[1] = std::make_unique<PostgresPrivado>(PostgresPrivado::EsperaDe{*servidores_[0]});
    tornarSincrona();
}

void ParPrimarioEspera::tornarSincrona() {
    // Each commit waits until the standby has it (ALTER SYSTEM: one
    // statement per call). Set after the copy, so the standby, once
    // promoted and alone, does not wait for a standby of its own.
    primario().executarAdmin(QStringLiteral("alter system set synchronous_standby_names = '*'"));
    primario().executarAdmin(QStringLiteral("alter system set synchronous_commit = 'on'"));
    primario().executarAdmin(QStringLiteral("select pg_reload_conf()"));
}

QString ParPrimarioEspera::conninfo(const QString &usuario) const {
    const PostgresPrivado &a = *servidores_[0];
    const PostgresPrivado &b = *servidores_[1];
    return QStringLiteral("host=%1,%2 port=%3,%4 dbname=zelta user=%5 sslmode=disable target_session_attrs=read-write")
        .arg(a.pastaSocket(), b.pastaSocket())
        .arg(a.porta())
        .arg(b.porta())
        .arg(usuario.isEmpty() ? a.administrador() : usuario);
}

void ParPrimarioEspera::pararPrimario(const QString &modo) { primario().parar(modo); }

void ParPrimarioEspera::promoverEspera() {
    espera().promover();
    atual_ = 1 - atual_;
}

void ParPrimarioEspera::refazerEspera() {
    espera().refazerComoEsperaDe(primario());
    tornarSincrona();
}

} // namespace zelta::teste
