#include "BancoBench.h"

#include "db/Database.h"
#include "db/Migrator.h"

#include <cstdio>
#include <cstdlib>

namespace zelta::bench {

PGconn *conectar(const std::string &info) {
    PGconn *c = PQconnectdb(info.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "bench: %s", PQerrorMessage(c));
        std::exit(1);
    }
    PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);
    return c;
}

void executar(PGconn *c, const std::string &sql) {
    PGresult *r = PQexec(c, sql.c_str());
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "bench: %s\n", PQresultErrorMessage(r));
        std::exit(1);
    }
    PQclear(r);
}

std::string criarBanco(const std::string &nome) {
    const char *env = std::getenv("ZELTA_BENCH_CONNINFO");
    const std::string servidor = env ? env : "";
    PGconn *admin = conectar(servidor.empty() ? "dbname=postgres" : servidor);
    executar(admin, "DROP DATABASE IF EXISTS " + nome + " WITH (FORCE)");
    executar(admin, "CREATE DATABASE " + nome);
    PQfinish(admin);
    const std::string info = (servidor.empty() ? std::string() : servidor + " ") + "dbname=" + nome;
    db::Database migrador(QStringLiteral("bench_migrador"));
    migrador.setParams({QStringLiteral("SERVER NAME=") + QString::fromStdString(info)});
    db::applyMigrations(migrador, QStringLiteral(ZELTA_SQL_DIR "/migrations"));
    return info;
}

} // namespace zelta::bench
