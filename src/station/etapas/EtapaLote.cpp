#include "station/etapas/EtapaLote.h"

namespace zelta::estacao {

void EtapaLote::Executar(EstadoCaixa &, ContextoCiclo &) {}

} // namespace zelta::estacao
