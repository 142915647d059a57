#pragma once
// Numbers for display with the module's separators: a fixed number of
// decimals and, optionally, thousands grouping ("1.234,500").
#include <QString>

namespace zelta {

QString FormatarNumero(double valor, int decimais, bool milhar);

} // namespace zelta
