#include "module/RelogioServidor.h"

#include <cmath>
#include <cstdlib>

namespace zelta {

bool RelogiosCompativeis(DateTime servidor, DateTime local) {
    constexpr long long kTresHorasMs = 3LL * 3600 * 1000;
    const long long diferenca = std::llround((servidor.dias - local.dias) * 86'400'000.0);
    return std::llabs(diferenca) <= kTresHorasMs;
}

} // namespace zelta
