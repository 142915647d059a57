#pragma once
// A benchmark's own database: made afresh from the repository's migrations
// on the server the PG* variables name (e.g. under pg_virtualenv), or on
// ZELTA_BENCH_CONNINFO's. Any failure ends the program with its message.
#include "db/Database.h"

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace zelta::bench {

PGconn *conectar(const std::string &conninfo);
void executar(PGconn *c, const std::string &sql);

// Drops and creates the database, applies the migrations and returns the
// libpq connection string of the new database.
std::string criarBanco(const std::string &nome);

// Loads the demo plant (sql/demo/*.sql, in name order) on the connection.
void carregarDemo(PGconn *c);

// criarBanco plus the demo plant, with the demo operator's companies and
// lines granted to this login; returns it opened as "Data_Base".
std::unique_ptr<db::Database> criarBancoDemo(const std::string &nome);

} // namespace zelta::bench
