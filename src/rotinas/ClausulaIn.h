#pragma once
// The value-list table: callers clear a key, insert one row per value and
// then read the values stored under the key in an IN clause.
#include "core/Variant.h"

#include <cstdint>

namespace zelta {

void LimpaClausulaIn(int32_t chave);

// The column follows the value's type: numbers go to NUMERO, date-times to
// DATA, texts to CARACTER; any other type raises "Tipo de dado inválido!"
// before any statement runs.
void InsereClausulaIn(int32_t chave, const Variant &valor);

} // namespace zelta
