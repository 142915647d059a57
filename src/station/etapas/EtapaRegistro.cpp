#include "station/etapas/EtapaRegistro.h"

namespace zelta::estacao {

void EtapaRegistro::Executar(EstadoCaixa &, ContextoCiclo &) {}

} // namespace zelta::estacao
