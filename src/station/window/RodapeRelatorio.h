#pragma once
// The footer the station's printed reports share: a rule, an optional
// legend line, then "Emissão:" with the date and time of printing on the
// left and "Página:" with the page number on the right.
#include "forms/relatorio/RelatorioBandas.h"

#include <QString>

namespace zelta::estacao {

// Sets the footer of `r` (width `w` mm) and its emission format (short
// date and HH:mm).
void DefinirRodapeEstacao(relatorio::RelatorioBandas &r, double w, const QString &legenda = {});

} // namespace zelta::estacao
