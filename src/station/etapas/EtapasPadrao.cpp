#include "labels/numero/NumeroCaixa.h"
#include "station/etapas/EtapaLote.h"
#include "station/etapas/EtapaOrdemProduto.h"
#include "station/etapas/EtapaPesos.h"
#include "station/etapas/EtapaRegistro.h"
#include "station/etapas/EtiquetasEstacao.h"

namespace zelta::estacao {

EtapasCiclo EtapasPadrao() { return EtapasComEtiquetas({}); }

EtapasCiclo EtapasComEtiquetas(CriadorEtiqueta criar) {
    // The label threads show their messages through the run's window.
    const auto criador = [criar](const ContextoCiclo &c) { return criar ? criar : CriadorEtiquetaPadrao(c.execucao); };
    EtapaRegistro::Passos passos;
    passos.gerarNumeroCaixa = [](EstadoCaixa &e, ContextoCiclo &c) {
        return etiquetas::GerarNumeroCaixa(c.execucao.nomeBanco, e.vLinhaProducao);
    };
    passos.verificaQuantidadeProduzida = [](EstadoCaixa &e, ContextoCiclo &c) { VerificaQuantidadeProduzida(e, c); };
    passos.imprimirEtiquetaProducao = [criador](EstadoCaixa &e, ContextoCiclo &c, const QString &numeroCaixa) {
        ImprimirEtiquetaProducao(e, c, 1, numeroCaixa, criador(c));
    };
    EtapasCiclo etapas;
    // The lot step is the last check: a box that goes on leaves its open
    // transaction to the recording.
    etapas.verificacoes = {std::make_shared<EtapaOrdemProduto>(), std::make_shared<EtapaPesos>(),
                           std::make_shared<EtapaLote>()};
    etapas.registro = std::make_shared<EtapaRegistro>(std::move(passos));
    etapas.ImpressaoErro = [criador](const EstadoCaixa &, double idLog, double idioma, ContextoCiclo &c) {
        ImpressaoErro(1, idioma, QString::number(qint64(idLog)), c, criador(c));
    };
    return etapas;
}

} // namespace zelta::estacao
