#include "station/etapas/NumeroCaixa.h"

namespace zelta::estacao {

QString GerarNumeroCaixa(const QString &, double, int) { return {}; }

} // namespace zelta::estacao
