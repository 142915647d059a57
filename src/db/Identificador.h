#pragma once
// Names spliced into a statement (tables and columns of look-ups) are
// quoted, so that such a text can only ever name something. The module
// writes names in upper case, as the ERP's statements do, and PostgreSQL
// folds unquoted names to lower case: every unquoted part is therefore
// lower-cased before quoting (ZELTA.CONFIG_ZELTA → "zelta"."config_zelta").
// A part written in double quotes keeps its case ("Data" stays "Data").
//
// Look-ups also key on a function of a column (upper(ESTACAO)): a name
// followed by one parenthesised name expression is accepted and quoted the
// same way ("upper"("estacao")). Anything else is refused before any
// statement runs, with SQLSTATE 42602.
#include <QString>

namespace zelta::db {

QString identificadorSql(const QString &nome);

} // namespace zelta::db
