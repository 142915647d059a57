#include "labels/numero/NumeroCaixa.h"
#include "station/etapas/EtapaLote.h"
#include "station/etapas/EtapaOrdemProduto.h"
#include "station/etapas/EtapaPesos.h"
#include "station/etapas/EtapaRegistro.h"

namespace zelta::estacao {

EtapasCiclo EtapasPadrao() {
    EtapaRegistro::Passos passos;
    passos.gerarNumeroCaixa = [](EstadoCaixa &e, ContextoCiclo &c) {
        return etiquetas::GerarNumeroCaixa(c.execucao.nomeBanco, e.vLinhaProducao);
    };
    passos.verificaQuantidadeProduzida = [](EstadoCaixa &e, ContextoCiclo &c) { VerificaQuantidadeProduzida(e, c); };
    EtapasCiclo etapas;
    // The lot step is the last check: a box that goes on leaves its open
    // transaction to the recording.
    etapas.verificacoes = {std::make_shared<EtapaOrdemProduto>(), std::make_shared<EtapaPesos>(),
                           std::make_shared<EtapaLote>()};
    etapas.registro = std::make_shared<EtapaRegistro>(std::move(passos));
    return etapas;
}

} // namespace zelta::estacao
