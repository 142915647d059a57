#pragma once
// One field of a fixed-width label layout as a SQL column expression. The
// database formats the value (TO_CHAR with the layout's picture, RPAD to the
// width or TRIM); the print step joins the expressions into one SELECT over
// the layout's data statement and writes the values, one line per record.
//
// The expressions quote column names exactly as stored in CONTEUDO, written
// for a server that returns unquoted names in upper case. Here the server
// folds them to lower case, so the combined statement renames the data
// statement's columns to the names the query layer reports (upper case):
//
//     <select>   FROM (<data statement>) AS dados(<ListaColunasDados(dados)>)
//
// Then "PESO_LIQUIDO" matches and a CONTEUDO written in lower case fails when
// the combined statement runs, as it did on the original server.
#include "db/Query.h"

#include <QString>

namespace zelta::etiquetas {

// Appends to `select` the column expression of the layout field at the
// current row of `campos` (columns FIXO, TIPO, CONTEUDO, FORMATO, TAMANHO,
// ELIMINA_ESPACO_VAZIO, ORDEM_REGISTRO), typed by the column CONTEUDO names
// in the opened data statement `dados`. The first expression starts the text
// with "SELECT ", later ones are preceded by ", " and a carriage return. Sets
// `impressaodll` for a field of TIPO "U". Raises zelta::Erro when CONTEUDO
// names no column of `dados`, and when the column's type has no conversion
// (the message names the column and its type).
void MontarCampoLayout(const db::Query &campos, const db::Query &dados, QString &select, bool &impressaodll);

// The opened data statement's column names as quoted identifiers, separated
// by ", " (e.g. "PESO_LIQUIDO", "NUMERO_CAIXA"): the alias list that renames
// the data statement's columns in the combined statement. Empty for a
// statement without columns (leave the list out then).
QString ListaColunasDados(const db::Query &dados);

} // namespace zelta::etiquetas
