#include "station/etapas/EtapasEstacao.h"

#include "labels/numero/NumeroCaixa.h"

namespace zelta::estacao {
namespace {

// The label threads show their messages through the run's window.
CriadorEtiqueta criadorDe(const CriadorEtiqueta &criar, const ContextoCiclo &c) {
    return criar ? criar : CriadorEtiquetaPadrao(c.execucao);
}

} // namespace

QString EtapaRegistroEstacao::GerarNumeroCaixa(const CaixaVerificada &caixa, ContextoCiclo &contexto) {
    return etiquetas::GerarNumeroCaixa(contexto.execucao.nomeBanco, caixa.preEtiqueta.vLinhaProducao);
}

void EtapaRegistroEstacao::VerificaQuantidadeProduzida(const CaixaVerificada &caixa, ContextoCiclo &contexto) {
    estacao::VerificaQuantidadeProduzida(caixa.FCodigoProduto, caixa.ordem, contexto);
}

ErroCaixa EtapaRegistroEstacao::ImprimirEtiquetaProducao(const CaixaVerificada &caixa, const RegistroCaixa &registro,
                                                         ContextoCiclo &contexto) {
    return estacao::ImprimirEtiquetaProducao(caixa, registro, contexto, 1, criadorDe(criar_, contexto));
}

EtapasEstacao::EtapasEstacao(CriadorEtiqueta criar, EtapaOrdemProduto::Relogio relogio)
    : criar_(criar), ordem_(std::move(relogio)), registro_(std::move(criar)) {}

Resultado<OrdemProduto> EtapasEstacao::OrdemEProduto(const QString &FCodigoProduto,
                                                     const PreEtiquetaCaixa &preEtiqueta,
                                                     const ProcessoCaixa &processo, ContextoCiclo &contexto) {
    return ordem_.Executar(FCodigoProduto, preEtiqueta, processo, contexto);
}

Resultado<PesosCaixa> EtapasEstacao::Pesos(const QString &FCodigoProduto, const PesoEPecas &lido,
                                           const OrdemProduto &ordem, ContextoCiclo &contexto) {
    return pesos_.Executar(FCodigoProduto, lido, ordem, contexto);
}

Resultado<LoteCaixa> EtapasEstacao::Lote(const CaixaVerificada &caixa, ContextoCiclo &contexto) {
    return lote_.Executar(caixa, contexto);
}

Resultado<RegistroCaixa> EtapasEstacao::Registrar(const CaixaVerificada &caixa, LoteCaixa lote,
                                                  ContextoCiclo &contexto) {
    return registro_.Executar(caixa, std::move(lote), contexto);
}

ErroCaixa EtapasEstacao::ImprimirEtiquetaProducao(const CaixaVerificada &caixa, const RegistroCaixa &registro,
                                                 ContextoCiclo &contexto) {
    return estacao::ImprimirEtiquetaProducao(caixa, registro, contexto, 1, criadorDe(criar_, contexto));
}

void EtapasEstacao::ImprimirEtiquetaErro(double idLog, double idioma, ContextoCiclo &contexto) {
    ImpressaoErro(1, idioma, QString::number(qint64(idLog)), contexto, criadorDe(criar_, contexto));
}

std::shared_ptr<EtapasCaixa> EtapasPadrao() { return std::make_shared<EtapasEstacao>(); }

std::shared_ptr<EtapasCaixa> EtapasComEtiquetas(CriadorEtiqueta criar) {
    return std::make_shared<EtapasEstacao>(std::move(criar));
}

} // namespace zelta::estacao
