#include "support/BancoTeste.h"
#include "support/PostgresPrivado.h"

#include "db/Migrator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace zelta::teste {
namespace {

QString g_nome;
std::unique_ptr<db::Database> g_banco;

// A connection to `info`, closed when its holder goes.
using Conexao = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Conexao conectar(const QString &info) {
    Conexao c(PQconnectdb(info.toUtf8().constData()), &PQfinish);
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("sem servidor de testes (rode pelo scripts/test.sh): ") +
                                 PQerrorMessage(c.get()));
    PQsetNoticeProcessor(c.get(), [](void *, const char *) {}, nullptr);
    return c;
}

// Runs `sql`, a script of several statements, or one statement with a text
// value as $1; true when it gave rows.
bool executarNa(PGconn *c, const QString &sql, const QString &parametro = {}) {
    const QByteArray texto = sql.toUtf8(), p = parametro.toUtf8();
    const char *valores[] = {p.constData()};
    PGresult *r = parametro.isEmpty()
                      ? PQexec(c, texto.constData())
                      : PQexecParams(c, texto.constData(), 1, nullptr, valores, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const bool linhas = ok && PQntuples(r) > 0;
    const std::string m = PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) throw std::runtime_error(m);
    return linhas;
}

void executarEm(const QString &info, const QString &sql) { executarNa(conectar(info).get(), sql); }

// Names the migrated template by the migrations' content, so a changed or
// added file gets a template of its own instead of a stale one.
QString nomeModelo(const QDir &pasta) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &nome : pasta.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile arquivo(pasta.filePath(nome));
        if (!arquivo.open(QIODevice::ReadOnly)) throw std::runtime_error("sem acesso a " + nome.toStdString());
        h.addData(nome.toUtf8());
        h.addData(QByteArrayView("\0", 1));
        h.addData(arquivo.readAll());
    }
    return QStringLiteral("zt_modelo_") + QString::fromLatin1(h.result().toHex().left(16));
}

// Migrating takes seconds and every program of the suite needs the same
// schema: the first program on a cluster migrates a template (under an
// advisory lock, so parallel programs wait for it instead of racing) and
// every program clones it. The template is built under a temporary name and
// renamed when complete, so a program that died half-way leaves no template
// that looks finished.
QString modeloMigrado() {
    const QDir pasta(QStringLiteral(ZELTA_SQL_DIR "/migrations"));
    const QString modelo = nomeModelo(pasta);
    // The lock is the session's: it goes with the connection, whatever
    // happens below.
    const Conexao c = conectar(QStringLiteral("dbname=postgres"));
    executarNa(c.get(), QStringLiteral("SELECT pg_advisory_lock(hashtext('zelta_modelo_testes'))"));
    if (!executarNa(c.get(), QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"), modelo)) {
        const QString temporario = modelo + QStringLiteral("_em_obra");
        executarAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(temporario));
        executarAdmin(QStringLiteral("CREATE DATABASE %1").arg(temporario));
        {
            db::Database migrador(QStringLiteral("zt_migrador"));
            migrador.setParams({QStringLiteral("SERVER NAME=dbname=") + temporario});
            db::applyMigrations(migrador, pasta.path());
        }
        executarAdmin(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(temporario, modelo));
    }
    return modelo;
}

class AmbienteBanco : public ::testing::Environment {
public:
    void SetUp() override {
        const QString programa = QString::fromLocal8Bit(program_invocation_short_name).toLower().replace(u'-', u'_');
        g_nome = QStringLiteral("zt_%1_%2").arg(programa).arg(getpid());
        const QString modelo = modeloMigrado();
        executarAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(g_nome));
        executarAdmin(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(g_nome, modelo));
        g_banco = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
        g_banco->setParams({QStringLiteral("SERVER NAME=") + conninfo()});
    }
    void TearDown() override {
        g_banco.reset();
        executarAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(g_nome));
    }
};

} // namespace

QString conninfo() { return QStringLiteral("dbname=") + g_nome; }

db::Database &banco() { return *g_banco; }

void soltarBanco() { g_banco.reset(); }

void reterBanco() {
    if (g_banco) return;
    g_banco = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
    g_banco->setParams({QStringLiteral("SERVER NAME=") + conninfo()});
}

void executarAdmin(const QString &sql) { executarEm(QStringLiteral("dbname=postgres"), sql); }

PGconn *novaConexao() {
    PGconn *c = PQconnectdb(conninfo().toUtf8().constData());
    PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);
    return c;
}

void carregarDemo() {
    const QDir pasta(QStringLiteral(ZELTA_SQL_DIR "/demo"));
    for (const QString &nome : pasta.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile arquivo(pasta.filePath(nome));
        if (!arquivo.open(QIODevice::ReadOnly)) throw std::runtime_error("sem acesso a " + nome.toStdString());
        try {
            executarEm(conninfo(), QString::fromUtf8(arquivo.readAll()));
        } catch (const std::exception &e) {
            throw std::runtime_error(nome.toStdString() + ": " + e.what());
        }
    }
}

::testing::Environment *criarAmbiente() { return new AmbienteBanco; }

void concederLinhasDoOperador() {
    banco().executeScript(kLinhasDoOperadorParaOTeste);
}

} // namespace zelta::teste
