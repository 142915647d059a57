#pragma once
// The parameters of a field layout's data SELECT, bound from the label
// request: each standard name the statement declares gets its type, then its
// value. Names outside the list stay unbound (opening then fails, naming
// the parameter).
#include "labels/fio/Etiqueta.h"

namespace zelta::db {
class Query;
}

namespace zelta::etiquetas {

// Look-ups for the workstation and the line's company run on `banco`.
void VincularParametrosCampos(const TEtiqueta &etq, db::Query &dados, const QString &banco);

} // namespace zelta::etiquetas
