#pragma once
// Small, stateless database look-ups shared by the station, the label code
// and the shared forms. Each runs one statement on a query of its own bound
// to "Data_Base" (one takes the database name) and keeps nothing.
#include "core/DateTime.h"
#include "core/Variant.h"

#include <QImage>
#include <QString>

namespace zelta {

// Company name in upper case (a-z only); "<Todas>" for codes <= 0; empty
// when the company does not exist.
QString NomeEmpresa(double codigoEmpresa);

// The current company's logo (BMP in the database); a null image when there
// is none or anything fails. Never raises.
QImage LogotipoEmpresa();

// The connected database user.
QString UsuarioAtual();

// First column of the first row of "SELECT campo FROM tabela WHERE chave = :1"
// (plus "AND (condicao)" when given), the key bound as text; null when no row.
// Table, column, key and condition are program constants, never data; the
// names are quoted all the same (db/Identificador.h), the condition is
// spliced as written.
Variant BuscaCampo(const QString &tabela, const QString &campo, const QString &chave,
                   const QString &condicao, const Variant &valorChave);

// A column of the system configuration; null when the table is empty.
Variant BuscaConfig(const QString &coluna);

// The session's current company code.
Variant EmpresaAtual();

// Next value of a sequence; any failure raises "Sequence <nome> não existe!".
double ProximoSequencial(const QString &nomeSequencia);

// The database server's clock.
DateTime DataServidor();

// Records that a label layout was used, on the given database name.
void SetarDataUtilizacaoLayout(const QString &nomeBanco, double idLayout);

} // namespace zelta
