#pragma once
// The station's two labels, each a request handed to a label thread that
// the automation thread then waits for: the production label of a recorded
// box and the error label of a refused one. The station prints neither
// itself and learns only that the run has ended; the label thread tells the
// operator about printer and layout failures.
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "station/ciclo/EtapasCaixa.h"

#include <functional>
#include <memory>

namespace zelta::estacao {

// Starts a label run (raises when it cannot).
using CriadorEtiqueta =
    std::function<std::shared_ptr<etiquetas::ExecucaoEtiquetas>(const etiquetas::TEtiqueta &)>;

// The label thread as the station starts it: its messages in the window's
// standard dialog.
CriadorEtiqueta CriadorEtiquetaPadrao(const ContextoExecucao &execucao);

// The production label's layout: the order item's (its reprocessing layout
// on "RP" lines when the company asks for it), else the product material's
// when that is active; 0 when none.
double BuscarLayoutEtiqueta(const OrdemProduto &ordem, const ProcessoCaixa &processo, ContextoCiclo &contexto);

// The production label of a recorded box (`registro`: its entry and box
// number), waited for as long as PrazoExecucaoEtiquetas gives it. A request
// that cannot be built or started, or a run that has not ended by then,
// returns ERROR_9992 and writes one error row; the entry and the success row
// stay.
ErroCaixa ImprimirEtiquetaProducao(const CaixaVerificada &caixa, const RegistroCaixa &registro,
                                   ContextoCiclo &contexto, int copias, const CriadorEtiqueta &criar);

// `qtd` error labels with `NumeroCaixa` (the error row's id) in language
// `idioma` (14 when 0), on the error layout of the box's line row (of the
// run's line when the box has none). True when the run was started and has
// ended within its time; false otherwise, silently.
bool ImpressaoErro(int qtd, double idioma, const QString &NumeroCaixa, ContextoCiclo &contexto,
                   const CriadorEtiqueta &criar);

} // namespace zelta::estacao
