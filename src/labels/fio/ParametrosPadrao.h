#pragma once
// The standard parameters of a ZPL label, taken from its request: only those
// that the layout's data SELECT declares, in the standard order, each named
// and typed as the standard list says.
#include "labels/fio/Etiqueta.h"
#include "labels/zpl/ParametrosEtiqueta.h"

namespace zelta::db {
class Query;
}

namespace zelta::etiquetas {

// `selectDoLayout` holds the layout's SELECT, prepared but not run (its
// parameters are what it declares). Look-ups for the workstation and the
// line's company run on `banco`.
TParametrosEtiquetaList ParametrosPadrao(const TEtiqueta &etq, db::Query &selectDoLayout, const QString &banco);

// The look-ups behind MAQUINA and CODIGO_EMPRESA, each null when nothing is
// found: the workstation's scale and printer parameters row, and the line's
// company.
Variant MaquinaDaEstacao(const QString &banco);
Variant EmpresaDaLinha(double idLinhaProducao, const QString &banco);

} // namespace zelta::etiquetas
