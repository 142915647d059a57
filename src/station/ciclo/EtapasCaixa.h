#pragma once
// The cycle's stages after the line checks: order and product, weights and
// tare, sample lot, recording and label, and the error label. The cycle
// calls them through this one interface; station/etapas implements it and
// station/montagem hands it in, so the cycle links none of them. Each stage
// runs on the automation thread against the database, testable without a
// window.
#include "station/ciclo/Consulta.h"
#include "station/ciclo/EstadoCaixa.h"
#include "station/ciclo/ResultadosCaixa.h"
#include "station/core/ExecucaoAutomacao.h"

namespace zelta::estacao {

// What a stage may read besides the box.
struct ContextoCiclo {
    const ContextoExecucao &execucao;
    bool linhaComClp;
    // The line row the run looked up last (this box's, or an earlier box's
    // when this one never got that far): the labels read the plant's code
    // and the error layout from it.
    Registro ultimaLinhaProducao{};

    // A query of the stage's own for one statement, on the run's database.
    db::Query consulta(const char *texto) const { return Consulta(execucao.nomeBanco, texto); }
};

// A box that passed the checks up to its weights, as the stages returned
// it: what the lot and the recording read.
struct CaixaVerificada {
    QString FRetorno, FCodigoProduto, FNumeroCaixa;
    PesoEPecas lido;
    PreEtiquetaCaixa preEtiqueta;
    ProcessoCaixa processo;
    OrdemProduto ordem;
    PesosCaixa pesos;

    // The box's log row as far as it goes, with its entry (0: none).
    EstadoCaixa paraLog(double vIdLoteEntrada = 0) const {
        EstadoCaixa e;
        e.FRetorno = FRetorno;
        e.FNumeroCaixa = FNumeroCaixa;
        e.vLinhaProducao = preEtiqueta.vLinhaProducao;
        e.numero_op = ordem.numero_op;
        e.data_producao = ordem.data_producao;
        e.vIdLoteEntrada = vIdLoteEntrada;
        return e;
    }
};

class EtapasCaixa {
public:
    virtual ~EtapasCaixa() = default;

    // Step 10: the box's order, item and product details.
    virtual Resultado<OrdemProduto> OrdemEProduto(const QString &FCodigoProduto, const PreEtiquetaCaixa &preEtiqueta,
                                                  const ProcessoCaixa &processo, ContextoCiclo &contexto) = 0;
    // Step 11: tare, net weight and the weight and piece limits.
    virtual Resultado<PesosCaixa> Pesos(const QString &FCodigoProduto, const PesoEPecas &lido,
                                        const OrdemProduto &ordem, ContextoCiclo &contexto) = 0;
    // Step 12: the sample lot. A box that goes on may hand an open
    // transaction to its recording.
    virtual Resultado<LoteCaixa> Lote(const CaixaVerificada &caixa, ContextoCiclo &contexto) = 0;
    // Step 13: records the box (entry, order item, success row, label). An
    // error with an entry id: the box is recorded, its label failed.
    virtual Resultado<RegistroCaixa> Registrar(const CaixaVerificada &caixa, LoteCaixa lote,
                                               ContextoCiclo &contexto) = 0;
    // The production label of a box already recorded: one whose label was
    // lost with the database, printed once the database is back. An error
    // (ERROR_9992) has its row written, as for the label of the recording.
    virtual ErroCaixa ImprimirEtiquetaProducao(const CaixaVerificada &, const RegistroCaixa &, ContextoCiclo &) {
        return {};
    }
    // The error label of a failed box (its log row's id as box number), in
    // the language of the last order item the run resolved (0: none yet).
    virtual void ImprimirEtiquetaErro(double idLog, double idioma, ContextoCiclo &contexto) = 0;
};

} // namespace zelta::estacao
