#include "station/etapas/EtapaOrdemProduto.h"

namespace zelta::estacao {

void EtapaOrdemProduto::Executar(EstadoCaixa &, ContextoCiclo &) {}

} // namespace zelta::estacao
