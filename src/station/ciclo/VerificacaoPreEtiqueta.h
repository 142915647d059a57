#pragma once
// The pre-label and line checks of a box (after the product code): already
// produced, unknown pre-label, inactive line, uncollected sample.
#include "db/Query.h"
#include "station/ciclo/EstadoCaixa.h"

namespace zelta::estacao {

// Reads the pre-label id from the PLC string, then checks it against the
// database: ERROR_0001, ERROR_0005, ERROR_0004 (the line is then 0),
// ERROR_0014, ERROR_0018. Fills vLinhaProducao, the pre-label's company and
// sample fields and the line row. Returns the line's error-label flag when
// the line was found, -1 otherwise.
int VerificarPreEtiqueta(EstadoCaixa &estado, const QString &nomeBanco);

// Opens Q_LinhaProducao for a line; an empty row when the line is not active,
// not automated, of a company not permitted, or the user runs no line.
Registro LinhaProducao(int idLinha, db::Query &Q_LinhaProducao);
Registro LinhaProducao(int idLinha, const QString &nomeBanco);

} // namespace zelta::estacao
