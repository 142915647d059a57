#pragma once
// Test programs that need the database link zelta_test_banco: before the
// first test it creates a database of their own from sql/migrations and
// registers "Data_Base" on it; afterwards it drops it.
#include "db/Database.h"

#include <QString>

namespace zelta::teste {

// libpq connection string of the test program's database.
QString conninfo();

// The registered "Data_Base" component (own connection).
db::Database &banco();

// Takes "Data_Base" away (for tests of the component that registers it
// itself) and puts it back.
void soltarBanco();
void reterBanco();

// Runs SQL on a separate connection as the cluster's administrator.
void executarAdmin(const QString &sql);

// A new connection to the test database (caller PQfinish-es it).
PGconn *novaConexao();

// Loads the demo data (sql/demo/*.sql, in name order) into the test
// database as the cluster's administrator; may be called again.
void carregarDemo();

// Gives the test's login (the cluster's administrator) the demo operator's
// companies and lines, so the station's line checks accept it.
void concederLinhasDoOperador();

} // namespace zelta::teste
