#pragma once
// One box, from its data to its log row: read, check the pre-label and the
// line, weight and pieces, then the stages handed in, then the ending.
#include "station/ciclo/EntradaCaixa.h"
#include "station/ciclo/EtapasCaixa.h"

#include <functional>
#include <optional>
#include <memory>

namespace zelta::estacao {

class CicloProducao {
public:
    // postar queues a call to the main thread (in order, not waited for).
    // Without stages a box that passes the line checks ends there,
    // unrecorded, and a refused box gets no error label.
    CicloProducao(ContextoCiclo contexto, EntradaCaixa &entrada, std::shared_ptr<EtapasCaixa> etapas,
                  std::function<void(std::function<void()>)> postar, int imprimeEtiquetaErro);

    CicloProducao(const CicloProducao &) = delete;
    CicloProducao &operator=(const CicloProducao &) = delete;

    // Blocks until the run's database answers again; false when the run was
    // told to stop meanwhile. Without one, a lost database ends the run.
    using EsperaBanco = std::function<bool()>;
    void definirEsperaBanco(EsperaBanco espera) { esperaBanco_ = std::move(espera); }

    // Runs one cycle. Returns false when there was no box (told to stop).
    // Raises what the cycle does not turn into a coded error. A database
    // lost during the box is waited for, and the box is run again from the
    // input already read (see Executar).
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
    // A box refused with `erro` (none: the input's or an earlier one).
    void Recusar(const ErroCaixa &erro = {});
    // "Ready" for the next box, and the window's grid refreshed.
    void Concluir();
    void FinalizarComErro();
    // x is a lost database and the run can wait for it.
    bool esperavel(const std::exception &x) const;
    // The production entry of the box's pre-label, if it has one.
    std::optional<RegistroCaixa> entradaGravada(const QString &preEtiqueta);

    ContextoCiclo contexto_;
    EntradaCaixa &entrada_;
    std::shared_ptr<EtapasCaixa> etapas_;
    std::function<void(std::function<void()>)> postar_;
    int vImprimiEtiquetaErro_;
    double ultimoIdioma_ = 0; // of the last order item resolved in this run
    EstadoCaixa estado_;
    EsperaBanco esperaBanco_;
    // What the recording of this box was given, once it was entered: a loss
    // from then on may have left the entry committed, and the label of a box
    // found recorded is printed from it.
    std::optional<CaixaVerificada> caixaEmRegistro_;
};

} // namespace zelta::estacao
