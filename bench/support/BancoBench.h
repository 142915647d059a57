#pragma once
// A benchmark's own database: made afresh from the repository's migrations
// on the server the PG* variables name (e.g. under pg_virtualenv), or on
// ZELTA_BENCH_CONNINFO's. Any failure ends the program with its message.
#include <libpq-fe.h>

#include <string>

namespace zelta::bench {

PGconn *conectar(const std::string &conninfo);
void executar(PGconn *c, const std::string &sql);

// Drops and creates the database, applies the migrations and returns the
// libpq connection string of the new database.
std::string criarBanco(const std::string &nome);

} // namespace zelta::bench
