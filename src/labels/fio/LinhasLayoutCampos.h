#pragma once
// The text of a label of fixed-width fields, from the rows of its combined
// SELECT: every column is named X + record number (+ "UNICODE"), so the
// columns of one row fall into records, one printed line each.
#include <QString>
#include <QStringList>

namespace zelta::etiquetas {

// Result column names made unique as the ERP's data layer does it: a
// repeated name gets "_" and a counter (X1, X1_1, X1_2, ...).
QStringList NomesColunasUnicos(const QStringList &nomes);

// The record a column belongs to: its name up to the first "_".
QString ChaveRegistro(const QString &nomeColuna);

// Blanks and control characters removed at both ends.
QString AparaLinha(const QString &s);

// The lines of one row: consecutive columns of the same record joined, each
// line trimmed. `nomes` are the unique names, `valores` the row's texts.
QStringList LinhasDaLinha(const QStringList &nomes, const QStringList &valores);

} // namespace zelta::etiquetas
