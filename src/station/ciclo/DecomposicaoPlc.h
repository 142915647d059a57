#pragma once
// Reading the fields of a PLC string (1-based positions):
//   1-9 product code, 10-19 pre-label id, 20 temperature, 21 line type,
//   23-24 pieces, 26 on the weight in grams followed by "g".
// A field that is not a number ends the box with that field's coded error
// instead of stopping the line: the PLC would hand the same string again.
#include "station/ciclo/EstadoCaixa.h"
#include "station/ciclo/ResultadosCaixa.h"

namespace zelta::estacao {

// Product code (step 4), without leading zeros; ERROR_0001 when empty, 0 or
// not a number.
Resultado<QString> LerCodigoProduto(const QString &FRetorno);

// Pre-label id (positions 10-19); ERROR_0001 when empty, all zeros or not a
// number (the value is then the text read).
Resultado<QString> LerNumeroCaixa(const QString &FRetorno);
// The same into a box the input is reading (FNumeroCaixa, its error).
void LerNumeroCaixa(EstadoCaixa &estado);

// Weight and pieces (step 6): ERROR_0002 when the weight is not above 0 or
// not a number; ERROR_0010 when the pieces are not a number, or empty/"00"
// on a line that counts pieces at the PLC.
Resultado<PesoEPecas> LerPesoEPecas(const QString &FRetorno, bool linhaComClp);

// The text of positions [inicio, fim] (1-based), shorter when the string is.
QString Posicoes(const QString &texto, int inicio, int fim);

} // namespace zelta::estacao
