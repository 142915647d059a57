#pragma once
// The station refuses to open when the server's clock and the workstation's
// differ by more than three hours (bounds inclusive).
#include "core/DateTime.h"

namespace zelta {

// Compared in whole milliseconds, so that exactly three hours is never lost
// to the rounding of day fractions.
bool RelogiosCompativeis(DateTime servidor, DateTime local);

} // namespace zelta
