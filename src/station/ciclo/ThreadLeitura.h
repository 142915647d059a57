#pragma once
// TThreadLeitura: one run of the station's automation. Made on the main
// thread by the window's start command (the PLC link is set up then),
// started by the window, runs box after box on a thread of its own until it
// is told to stop or meets an unexpected error, then reports its end on the
// main thread. It only ever touches its own state: an old run finishing its
// last box after a restart cannot disturb the new one.
#include "station/ciclo/CicloProducao.h"
#include "station/ciclo/ConsultasThread.h"
#include "station/ciclo/EntradaCaixa.h"
#include "core/ThreadsContadas.h"
#include "station/core/ExecucaoAutomacao.h"
#include "station/plc/LinkPlc.h"

namespace zelta::estacao {
class PerifericosEstacao;
}

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace zelta::estacao {

inline constexpr const char *kEsteiraAsuan = "Asuan";

class TThreadLeitura : public ExecucaoAutomacao, public std::enable_shared_from_this<TThreadLeitura> {
public:
    TThreadLeitura(const ContextoExecucao &contexto, EtapasCiclo etapas);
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
    bool ConfiguracaoFalhou() const { return configuracaoFalhou_; }
    const QString &vERRO() const { return vERROConfiguracao_; }
    const std::shared_ptr<LinkPlc> &link() const { return link_; }
    const std::shared_ptr<PerifericosEstacao> &perifericos() const { return perifericos_; }
    EntradaCaixa &entrada() const { return *entrada_; }

private:
    void ConfigurarPlc();
    void ConfigurarPerifericos();
    void RegistrarFalhaConfiguracao(int codigo, const Variant &linhaLog, bool gravarLinha);
    void Execute();

    ContextoExecucao contexto_;
    EtapasCiclo etapas_;
    QString vEsteira_;
    int vImprimiEtiquetaErro_ = 0;
    std::shared_ptr<LinkPlc> link_;
    std::shared_ptr<PerifericosEstacao> perifericos_; // reader-and-scale lines
    std::shared_ptr<EntradaCaixa> entrada_;
    bool configuracaoFalhou_ = false;
    QString vERROConfiguracao_;
    std::atomic<bool> iniciada_{false};
    std::atomic<bool> terminada_{false};
    bool finalizada_ = false;                 // main thread
    std::function<void()> aoFinalizarEspera_; // PararEAguardar's loop (main thread)
};

// A factory for the window: one TThreadLeitura per start, with this build's
// cycle steps.
FabricaExecucao FabricaThreadLeitura(EtapasCiclo etapas = EtapasPadrao());

} // namespace zelta::estacao
