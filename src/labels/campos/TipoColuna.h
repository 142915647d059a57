#pragma once
// Which conversion a column of a layout's data SELECT gets, from the type the
// server reports for it.
#include <libpq-fe.h>

namespace zelta::etiquetas {

enum class TipoColuna { Nenhum, Numero, Data, Texto };

// Server type OID -> kind. Types outside the three kinds give Nenhum: a
// field on such a column raises (see TipoColuna.cpp for the table).
TipoColuna tipoColuna(Oid tipo);

} // namespace zelta::etiquetas
