#pragma once
// Stages for tests of the cycle and of whole runs: every box passes them and
// none is recorded. A test overrides the stage it watches or holds.
#include "station/ciclo/EtapasCaixa.h"

namespace zelta::teste {

class EtapasQueAceitam : public estacao::EtapasCaixa {
public:
    estacao::Resultado<estacao::OrdemProduto> OrdemEProduto(const QString &, const estacao::PreEtiquetaCaixa &,
                                                            const estacao::ProcessoCaixa &,
                                                            estacao::ContextoCiclo &) override {
        return {};
    }
    estacao::Resultado<estacao::PesosCaixa> Pesos(const QString &, const estacao::PesoEPecas &,
                                                  const estacao::OrdemProduto &, estacao::ContextoCiclo &) override {
        return {};
    }
    estacao::Resultado<estacao::LoteCaixa> Lote(const estacao::CaixaVerificada &, estacao::ContextoCiclo &) override {
        return {};
    }
    estacao::Resultado<estacao::RegistroCaixa> Registrar(const estacao::CaixaVerificada &, estacao::LoteCaixa,
                                                          estacao::ContextoCiclo &) override {
        return {};
    }
    void ImprimirEtiquetaErro(double, double, estacao::ContextoCiclo &) override {}
};

} // namespace zelta::teste
