#pragma once
// Q_ListError: the table of error codes as a statement, so that the printed
// table is fed like any other report. Its rows come from the one table of
// codes; the statement only carries them (every text is bound).
#include "db/Query.h"

namespace zelta::estacao {

// Sets the statement and binds its values; columns CODIGO, DESCRICAO,
// LABEL1, LABEL2, one row per code in the table's order.
void PrepararQ_ListError(db::Query &q);

} // namespace zelta::estacao
