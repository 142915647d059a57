#pragma once
// The cycle's steps after the line checks: order and product, weights and
// tare, sample lot, recording and label. Each is a unit of its own, run on
// the automation thread against the database, testable without a window.
#include "station/ciclo/Consulta.h"
#include "station/ciclo/EstadoCaixa.h"
#include "station/core/ExecucaoAutomacao.h"

#include <functional>
#include <memory>
#include <vector>

namespace zelta::estacao {

// What a step may read besides the box.
struct ContextoCiclo {
    const ContextoExecucao &execucao;
    bool linhaComClp;
    // The line row the run looked up last (this box's, or an earlier box's
    // when this one never got that far): the labels read the plant's code
    // and the error layout from it.
    Registro ultimaLinhaProducao{};

    // A query of the step's own for one statement, on the run's database.
    db::Query consulta(const char *texto) const { return Consulta(execucao.nomeBanco, texto); }
};

class EtapaCiclo {
public:
    virtual ~EtapaCiclo() = default;
    // Sets estado.vERRO to end the box with a coded error; raises for an
    // unexpected error (which ends the run).
    virtual void Executar(EstadoCaixa &estado, ContextoCiclo &contexto) = 0;
};

struct EtapasCiclo {
    // Checks of steps 10 to 12, in order; each runs only while no error.
    std::vector<std::shared_ptr<EtapaCiclo>> verificacoes;
    // Step 13: records the box (entry, order item, success row, label).
    // None: a box that passes every check ends there, unrecorded.
    std::shared_ptr<EtapaCiclo> registro;
    // The error label of a failed box (its log row's id as box number), in
    // the language of the last order item the run resolved (0: none yet).
    std::function<void(const EstadoCaixa &, double idLog, double idioma, ContextoCiclo &)> ImpressaoErro;
};

} // namespace zelta::estacao
