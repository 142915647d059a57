#include "station/etapas/EtapaPesos.h"

namespace zelta::estacao {

void EtapaPesos::Executar(EstadoCaixa &, ContextoCiclo &) {}

} // namespace zelta::estacao
