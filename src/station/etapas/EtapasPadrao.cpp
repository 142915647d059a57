#include "station/etapas/EtapaLote.h"
#include "station/etapas/EtapaOrdemProduto.h"
#include "station/etapas/EtapaPesos.h"
#include "station/etapas/EtapaRegistro.h"

namespace zelta::estacao {

EtapasCiclo EtapasPadrao() {
    EtapasCiclo e;
    e.verificacoes = {std::make_shared<EtapaOrdemProduto>(), std::make_shared<EtapaPesos>(),
                      std::make_shared<EtapaLote>()};
    e.registro = std::make_shared<EtapaRegistro>();
    return e;
}

} // namespace zelta::estacao
