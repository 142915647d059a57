#include "labels/campos/EscopoFuncoesLayout.h"

#include "db/Query.h"

namespace zelta::etiquetas {

EscopoFuncoesLayout::EscopoFuncoesLayout(const QString &databaseName) : transacao_(databaseName) {
    db::Query q(databaseName);
    q.setSql(QStringLiteral("SELECT set_config('search_path', concat_ws(', ', 'zelta_layout', 'pg_catalog',"
                            " nullif(current_setting('search_path'), '')), true)"));
    q.open();
}

} // namespace zelta::etiquetas
