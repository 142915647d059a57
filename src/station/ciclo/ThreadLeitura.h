#pragma once
// TThreadLeitura: one run of the station's automation. Assembled on the main
// thread (station/montagem: the PLC link or the reader's devices, the
// steps), started by the window, it runs box after box on a thread of its
// own until it is told to stop or meets an unexpected error, then reports
// its end on the main thread. It only ever touches its own state: an old
// run finishing its last box after a restart cannot disturb the new one.
#include "station/ciclo/CicloProducao.h"
#include "station/ciclo/EntradaCaixa.h"
#include "core/ThreadsContadas.h"
#include "station/core/DispositivosLeitor.h"
#include "station/core/ExecucaoAutomacao.h"
#include "station/plc/LinkPlc.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace zelta::estacao {

// What a run is made of, assembled before it starts.
struct PartesExecucao {
    std::shared_ptr<EntradaCaixa> entrada;
    std::shared_ptr<LinkPlc> link;                   // PLC lines
    std::shared_ptr<DispositivosLeitor> dispositivos; // reader-and-scale lines
    std::shared_ptr<EtapasCaixa> etapas; // none: boxes end after the line checks
    // The set-up's coded error (ERROR_9994..9996; empty: none): the run then
    // ends as soon as it starts.
    QString falhaConfiguracao;
};

class TThreadLeitura : public ExecucaoAutomacao, public std::enable_shared_from_this<TThreadLeitura> {
public:
    TThreadLeitura(const ContextoExecucao &contexto, PartesExecucao partes);
    ~TThreadLeitura() override;

    void LimparVariaveisCiclo() override;
    void Iniciar() override;
    bool Iniciada() const override { return iniciada_.load(); }
    void EscreverConfirmacao(const QString &valor) override;
    void DesconectarThread() override;
    void Terminar() override;
    bool Terminada() const override { return terminada_.load(); }
    // Main thread. The run's end was reported (aoFinalizar's turn has come
    // and gone).
    bool Finalizada() const { return finalizada_; }
    // Main thread. Tells the run to stop (its devices released first) and
    // turns the event loop until the run has reported its end, at most
    // limite. Returns at once for a run that has already reported it, or
    // that was never started. False if the end did not come in time.
    bool PararEAguardar(std::chrono::milliseconds limite) override;

    // The set-up failed (ERROR_9994..9996): the run ends as soon as it starts.
    bool ConfiguracaoFalhou() const { return !partes_.falhaConfiguracao.isEmpty(); }
    const QString &vERRO() const { return partes_.falhaConfiguracao; }
    const std::shared_ptr<LinkPlc> &link() const { return partes_.link; }
    const std::shared_ptr<DispositivosLeitor> &dispositivos() const { return partes_.dispositivos; }
    EntradaCaixa &entrada() const { return *partes_.entrada; }

    // The status texts of a wait for the database.
    static QString TextoBancoFora(int tentativa, std::chrono::milliseconds proxima);
    static QString TextoBancoRestabelecido();

private:
    void Execute();
    // Waits for the run's database, telling the window each attempt; false
    // once the run is told to stop.
    bool AguardarBanco();

    ContextoExecucao contexto_;
    PartesExecucao partes_;
    int vImprimiEtiquetaErro_ = 0;
    std::atomic<bool> iniciada_{false};
    std::atomic<bool> terminada_{false};
    std::stop_source parada_; // asked by Terminar: ends a wait for the database
    bool finalizada_ = false;                 // main thread
    std::function<void()> aoFinalizarEspera_; // PararEAguardar's loop (main thread)
};

} // namespace zelta::estacao
