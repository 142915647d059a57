#pragma once
// How the station reads the values of the PLC's items.
#include "OpcClient.h"

#include <QString>
#include <optional>

namespace zelta::estacao {

// The value as text: an integer in decimal, a real number in its shortest
// decimal form without a trailing ".0", a text as it is, no value as "".
QString TextoValorPlc(const OpcVariant &v);

// The character code of a data item: a whole number (integer, real with no
// fraction, or digits with an optional sign and nothing else) that is a
// valid character (1..0x10FFFF, not a surrogate). nullopt otherwise.
std::optional<char32_t> CodigoCaracterePlc(const OpcVariant &v);

} // namespace zelta::estacao
