#pragma once
// The connection parameters the host leaves for the module in its session.
#include <QString>

namespace zelta {

// The session's *BDE* rows as NAME=value lines, each ended by CR LF, in
// n_value order; the rows are deleted, so a second call returns nothing.
// If the select fails, nothing is deleted and the error propagates.
QString LerParametrosSessaoBDE();

} // namespace zelta
