#pragma once
// What the station window needs of one run of the automation (one thread
// per run). The window creates a run on start, starts it, tells it to stop,
// and is told on the main thread when the run has ended.
#include "station/core/CamposCompartilhados.h"
#include "station/core/Registro.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace zelta::estacao {

// What a run is given when it is created: copies taken on the main thread.
struct ContextoExecucao {
    Registro linha;        // the selected row of Q_Empresa
    Registro parametros;   // Q_Parametros of the company
    std::vector<Registro> processos; // Q_Processo of the line
    QString nomeEstacao;
    QString nomeBanco = QStringLiteral("Data_Base");
    bool reiniciaThread = false; // cbReiniciaThread when the run was made
    // Folder of the OPC client library; empty: the executable's folder.
    QString pastaBibliotecaOpc;
    std::shared_ptr<CamposCompartilhados> campos;
    // Shows a warning box (main thread).
    std::function<void(const QString &)> advertencia;
    // Shows an error dialog with an OK button (main thread).
    std::function<void(const QString &)> erro;
    // Puts the window into the stopped state (main thread).
    std::function<void()> pararProcesso;
    // Posts a status text to the window (queued, not waited for).
    std::function<void(const QString &)> progresso;
    // Posts a refresh of the log grid (called from the run's thread; queued,
    // not waited for).
    std::function<void()> atualizar;
    // The workstation's label printer port (PORTA_IMPRESSORA_1, as read).
    QString portaImpressora;
    // Shows a message of the label thread in the standard dialog and returns
    // once the operator closed it (called on the main thread).
    std::function<void(const QString &texto, int tamanhoFonte, bool somErro)> mensagemPadrao;
};

class ExecucaoAutomacao {
public:
    virtual ~ExecucaoAutomacao() = default;

    // Clears the per-box variables.
    virtual void LimparVariaveisCiclo() = 0;
    // Starts the run unless it was started already.
    virtual void Iniciar() = 0;
    virtual bool Iniciada() const = 0;
    // Writes the PLC's confirmation item (lines that talk to a PLC).
    virtual void EscreverConfirmacao(const QString &valor) = 0;
    // Closes the run's peripherals.
    virtual void DesconectarThread() = 0;
    // Tells the run to stop; it ends on its own.
    virtual void Terminar() = 0;
    virtual bool Terminada() const = 0;
    // Main thread. Tells the run to stop (devices released first) when it
    // has not been told yet, and waits for its end, serving the event loop,
    // at most `limite`; true once it has ended. A run whose end needs
    // nothing from the main thread has ended when told.
    virtual bool PararEAguardar(std::chrono::milliseconds /*limite*/) {
        if (!Terminada()) {
            DesconectarThread();
            Terminar();
        }
        return true;
    }

    // Set by the window; the run calls it once, on the main thread, when it
    // has ended.
    std::function<void(ExecucaoAutomacao *)> aoFinalizar;
};

using FabricaExecucao = std::function<std::shared_ptr<ExecucaoAutomacao>(const ContextoExecucao &)>;

} // namespace zelta::estacao
