#pragma once
// One box, from its data to its log row: read, check the pre-label and the
// line, weight and pieces, then the plugged steps, then the ending.
#include "station/ciclo/EntradaCaixa.h"
#include "station/ciclo/EtapaCiclo.h"

#include <functional>

namespace zelta::estacao {

class CicloProducao {
public:
    // postar queues a call to the main thread (in order, not waited for).
    CicloProducao(ContextoCiclo contexto, EntradaCaixa &entrada, EtapasCiclo etapas,
                  std::function<void(std::function<void()>)> postar, int imprimeEtiquetaErro);

    // Runs one cycle. Returns false when there was no box (told to stop).
    // Raises what the cycle does not turn into a coded error.
    bool Executar();

    EstadoCaixa &estado() { return estado_; }
    void LimparVariaveisCiclo();

private:
    // Everything after the box's input was read and "busy" posted: checks,
    // steps, recording or the error ending.
    void ProcessarCaixa();
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();
    void FinalizarComErro();

    ContextoCiclo contexto_;
    EntradaCaixa &entrada_;
    EtapasCiclo etapas_;
    std::function<void(std::function<void()>)> postar_;
    int vImprimiEtiquetaErro_;
    double ultimoIdioma_ = 0; // of the last order item resolved in this run
    EstadoCaixa estado_;
};

} // namespace zelta::estacao
