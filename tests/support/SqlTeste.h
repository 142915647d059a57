#pragma once
// Statements a test runs on a registered database (the program's own test
// database, "Data_Base", unless another name is given), with values bound
// by name.
#include "core/Variant.h"
#include "db/Query.h"

#include <QString>
#include <initializer_list>
#include <libpq-fe.h>
#include <string>
#include <utility>

namespace zelta::teste {

using Parametros = std::initializer_list<std::pair<const char *, Variant>>;

// A statement ready to run or open, its values bound.
db::Query consultaCom(const QString &sql, Parametros p = {}, const QString &banco = QStringLiteral("Data_Base"));

// Runs a statement without rows.
void executar(const QString &sql, Parametros p = {}, const QString &banco = QStringLiteral("Data_Base"));

// Runs several statements without values (fixtures, set-up scripts).
void executarScript(const QString &sql, const QString &banco = QStringLiteral("Data_Base"));

// The first column of the first row; null when there is no row.
Variant valor(const QString &sql, Parametros p = {}, const QString &banco = QStringLiteral("Data_Base"));

// A column's value as text: numbers with a point ("8.5", "1"), "" for null.
QString texto(const db::Field &f);

// The first column of the first row as text (see texto); "" when there is
// no row.
QString valorTexto(const QString &sql, Parametros p = {}, const QString &banco = QStringLiteral("Data_Base"));

// On a libpq connection of the test's own (another session, the host's):
// runs `sql`, a test failure when the server refuses it; the first column of
// the first row, "" when there is no row or it is null.
std::string valorEm(PGconn *conexao, const std::string &sql);

} // namespace zelta::teste
