#pragma once
// The pre-label and line checks of a box (after the product code): already
// produced, unknown pre-label, inactive line, uncollected sample.
#include "db/Query.h"
#include "station/ciclo/ResultadosCaixa.h"

namespace zelta::estacao {

// Checks a pre-label id (already read from the PLC string) against the
// database: ERROR_0005, ERROR_0004 (the line is then 0), ERROR_0014,
// ERROR_0018. A box already produced still learns its line: its row is shown
// under that line.
Resultado<PreEtiquetaCaixa> VerificarPreEtiqueta(const QString &FNumeroCaixa, const QString &nomeBanco);

// Opens Q_LinhaProducao for a line; an empty row when the line is not active,
// not automated, of a company not permitted, or the user runs no line.
Registro LinhaProducao(int idLinha, db::Query &Q_LinhaProducao);
Registro LinhaProducao(int idLinha, const QString &nomeBanco);

} // namespace zelta::estacao
