/*
 * Builds a fresh PostgreSQL database for a benchmark. An administrative connection drops and
 * recreates it, and the migrations are applied through a db::Database. criarBancoDemo then loads
 * the demo SQL, copies the demo operator's grants to the current login, and hands back a Database
 * named "Data_Base". Every libpq failure prints the server's message and calls std::exit(1), so
 * callers never see an error return. conectar and executar are the raw libpq helpers the other
 * functions share.
 */
#include "BancoBench.h"

#include "db/Database.h"
#include "db/Migrator.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace zelta::bench {

PGconn *conectar(const std::string &info) {
    PGconn *c = PQconnectdb(info.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "bench: %s", PQerrorMessage(c));
        std::exit(1);
    }
    // The empty notice processor keeps server NOTICE messages, such as those from DROP ... IF
    // EXISTS, off stderr, where libpq prints them by default.
    PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);
    return c;
}

void executar(PGconn *c, const std::string &sql) {
    PGresult *r = PQexec(c, sql.c_str());
    const auto st = PQresultStatus(r);
    // PGRES_TUPLES_OK is accepted too, so a script whose last statement is a SELECT passes; any
    // rows it returns are discarded.
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "bench: %s\n", PQresultErrorMessage(r));
        std::exit(1);
    }
    PQclear(r);
}

std::string criarBanco(const std::string &nome) {
    const char *env = std::getenv("ZELTA_BENCH_CONNINFO");
    const std::string servidor = env ? env : "";
    // With no ZELTA_BENCH_CONNINFO, libpq takes host, port and user from its PG* variables. The
    // drop and create run from the postgres database, because a database cannot be dropped by a
    // session connected to it.
    PGconn *admin = conectar(servidor.empty() ? "dbname=postgres" : servidor);
    // WITH (FORCE) ends other sessions still on the old database. nome is spliced in unquoted, so
    // it must be a plain SQL identifier.
    executar(admin, "DROP DATABASE IF EXISTS " + nome + " WITH (FORCE)");
    executar(admin, "CREATE DATABASE " + nome);
    PQfinish(admin);
    // For example, servidor "host=/tmp port=5433" and nome "bench_x" give "host=/tmp port=5433
    // dbname=bench_x"; with no servidor the result is just "dbname=bench_x".
    const std::string info = (servidor.empty() ? std::string() : servidor + " ") + "dbname=" + nome;
    db::Database migrador(QStringLiteral("bench_migrador"));
    migrador.setParams({QStringLiteral("SERVER NAME=") + QString::fromStdString(info)});
    db::applyMigrations(migrador, QStringLiteral(ZELTA_SQL_DIR "/migrations"));
    return info;
}

void carregarDemo(PGconn *c) {
    const QDir demo(QStringLiteral(ZELTA_SQL_DIR "/demo"));
    // Files run in name order (QDir::Name), so their prefixes decide which runs first. Each file
    // is sent as one PQexec, which accepts several statements.
    for (const QString &arquivo : demo.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(demo.filePath(arquivo));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench: sem acesso a %s\n", arquivo.toUtf8().constData());
            std::exit(1);
        }
        executar(c, f.readAll().toStdString());
    }
}

std::unique_ptr<db::Database> criarBancoDemo(const std::string &nome) {
    const std::string info = criarBanco(nome);
    PGconn *c = conectar(info);
    carregarDemo(c);
    // Copies every company and production-line grant of OPERADOR to the uppercased login name. ON
    // CONFLICT DO NOTHING keeps the copy harmless when the login already holds a row, or when the
    // login is OPERADOR itself.
    executar(c, R"SQL(
INSERT INTO zelta.usuario_empresa (usuario, codigo_empresa)
SELECT upper(session_user), codigo_empresa FROM zelta.usuario_empresa WHERE usuario = 'OPERADOR'
ON CONFLICT DO NOTHING;
INSERT INTO zelta_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT upper(session_user), id_linha_producao FROM zelta_pcp.usuario_linha_producao WHERE usuario = 'OPERADOR'
ON CONFLICT DO NOTHING;)SQL");
    PQfinish(c);
    // The libpq connection is already closed; the returned Database gets only the conninfo as its
    // SERVER NAME parameter.
    auto banco = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
    banco->setParams({QStringLiteral("SERVER NAME=") + QString::fromStdString(info)});
    return banco;
}

} // namespace zelta::bench
