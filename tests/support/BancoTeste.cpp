#include "support/BancoTeste.h"

#include "db/Migrator.h"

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

void executarEm(const QString &info, const QString &sql) {
    PGconn *c = PQconnectdb(info.toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string m = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("sem servidor de testes (rode pelo scripts/test.sh): " + m);
    }
    PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string m = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(m);
}

class AmbienteBanco : public ::testing::Environment {
public:
    void SetUp() override {
        const QString programa = QString::fromLocal8Bit(program_invocation_short_name).toLower().replace(u'-', u'_');
        g_nome = QStringLiteral("zt_%1_%2").arg(programa).arg(getpid());
        executarAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(g_nome));
        executarAdmin(QStringLiteral("CREATE DATABASE %1").arg(g_nome));
        g_banco = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
        g_banco->setParams({QStringLiteral("SERVER NAME=") + conninfo()});
        db::Database migrador(QStringLiteral("zt_migrador"));
        migrador.setParams({QStringLiteral("SERVER NAME=") + conninfo()});
        db::applyMigrations(migrador, QStringLiteral(ZELTA_SQL_DIR "/migrations"));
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
    banco().executeScript(R"SQL(
INSERT INTO zelta.usuario_empresa (usuario, codigo_empresa)
SELECT upper(session_user), codigo_empresa FROM zelta.usuario_empresa WHERE usuario = 'OPERADOR'
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT upper(session_user), id_linha_producao FROM zelta_pcp.usuario_linha_producao WHERE usuario = 'OPERADOR'
ON CONFLICT DO NOTHING;
)SQL");
}

} // namespace zelta::teste
