#pragma once
// The station's stages, as the cycle calls them: order and product,
// weights, sample lot, recording with the box number, the order item's
// completion and the production label, and the error label.
#include "station/ciclo/EtapasCaixa.h"
#include "station/etapas/EtapaLote.h"
#include "station/etapas/EtapaOrdemProduto.h"
#include "station/etapas/EtapaPesos.h"
#include "station/etapas/EtapaRegistro.h"
#include "station/etapas/EtiquetasEstacao.h"

#include <memory>

namespace zelta::estacao {

// The recording as the station runs it: the box number of the box's line,
// the order item closed on reader lines, one production label.
class EtapaRegistroEstacao : public EtapaRegistro {
public:
    // `criar` empty: the label thread as the station starts it.
    explicit EtapaRegistroEstacao(CriadorEtiqueta criar = {}) : criar_(std::move(criar)) {}

protected:
    QString GerarNumeroCaixa(const CaixaVerificada &caixa, ContextoCiclo &contexto) override;
    void VerificaQuantidadeProduzida(const CaixaVerificada &caixa, ContextoCiclo &contexto) override;
    ErroCaixa ImprimirEtiquetaProducao(const CaixaVerificada &caixa, const RegistroCaixa &registro,
                                       ContextoCiclo &contexto) override;

private:
    CriadorEtiqueta criar_;
};

class EtapasEstacao : public EtapasCaixa {
public:
    // Labels started by `criar` (empty: the label thread as the station
    // starts it, its messages through the run's window).
    explicit EtapasEstacao(CriadorEtiqueta criar = {}, EtapaOrdemProduto::Relogio relogio = {});

    Resultado<OrdemProduto> OrdemEProduto(const QString &FCodigoProduto, const PreEtiquetaCaixa &preEtiqueta,
                                          const ProcessoCaixa &processo, ContextoCiclo &contexto) override;
    Resultado<PesosCaixa> Pesos(const QString &FCodigoProduto, const PesoEPecas &lido, const OrdemProduto &ordem,
                                ContextoCiclo &contexto) override;
    Resultado<LoteCaixa> Lote(const CaixaVerificada &caixa, ContextoCiclo &contexto) override;
    Resultado<RegistroCaixa> Registrar(const CaixaVerificada &caixa, LoteCaixa lote, ContextoCiclo &contexto) override;
    ErroCaixa ImprimirEtiquetaProducao(const CaixaVerificada &caixa, const RegistroCaixa &registro,
                                       ContextoCiclo &contexto) override;
    void ImprimirEtiquetaErro(double idLog, double idioma, ContextoCiclo &contexto) override;

private:
    CriadorEtiqueta criar_;
    EtapaOrdemProduto ordem_;
    EtapaPesos pesos_;
    EtapaLote lote_;
    EtapaRegistroEstacao registro_;
};

// The stages this build runs.
std::shared_ptr<EtapasCaixa> EtapasPadrao();
// The same with the labels started by `criar`.
std::shared_ptr<EtapasCaixa> EtapasComEtiquetas(CriadorEtiqueta criar);

} // namespace zelta::estacao
