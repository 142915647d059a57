#pragma once
// The label statements (a ZPL layout's data SELECT, the combined SELECT of a
// field layout) run with zelta_layout first on the search path, ahead of
// pg_catalog: there TO_CHAR of a date prints the ERP's texts (RR, RRRR, FM
// for the rest of the picture, month and day names in the session's date
// language; sql/migrations/0060). The path is set for this scope's
// transaction only (set_config local), so no other statement of the shared
// session, the host's included, sees it. Open the scope for the statements
// only and commit() before printing: it holds the connection's lock.
#include "db/Transacao.h"

#include <QString>

namespace zelta::etiquetas {

class EscopoFuncoesLayout {
public:
    explicit EscopoFuncoesLayout(const QString &databaseName);
    // Keeps what the statements did (they ran on their own before).
    void commit() { transacao_.commit(); }

private:
    db::Transacao transacao_;
};

} // namespace zelta::etiquetas
