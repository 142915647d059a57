#include "labels/campos/EscopoFuncoesLayout.h"


namespace zelta::etiquetas {

namespace {

// Sent with the BEGIN: the scope costs no round trip of its own.
constexpr const char *kCaminho = "SELECT set_config('search_path', concat_ws(', ', 'zelta_layout', 'pg_catalog', "
                                 "nullif(current_setting('search_path'), '')), true)";

} // namespace

EscopoFuncoesLayout::EscopoFuncoesLayout(const QString &databaseName) : transacao_(databaseName, kCaminho) {}

} // namespace zelta::etiquetas
