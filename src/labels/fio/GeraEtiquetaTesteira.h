#pragma once
// A run of labels for one box on a thread of its own: for each label the box
// is numbered when it needs a number, the label printed (main layout, then
// the secondary one), and the requesting screen's hooks told. The thread
// frees itself when the run ends; its creator keeps only the run's handle,
// which stays valid after the thread is gone.
#include "labels/fio/Etiqueta.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zelta::db {
class Query;
}

namespace zelta::etiquetas {

class ColetaEnvios;
class TGeraEtiquetaTesteira;

// The creator's view of a run: whether it has ended, a wait for its end, and
// the request to stop between labels.
class ExecucaoEtiquetas {
public:
    bool processoTerminado() const;
    // True once the run has ended; false when `limite` passed first.
    bool aguardar(std::chrono::milliseconds limite) const;
    // Honoured between labels: the label being printed is finished first.
    void Terminar();
    bool terminacaoPedida() const { return parar_.load(); }

private:
    friend class TGeraEtiquetaTesteira;
    void terminou();

    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    bool terminado_ = false;
    std::atomic<bool> parar_{false};
};

// The print step ends the whole run (not only the label) by raising this.
struct FimExecucaoEtiquetas {};

// How long a run of `etiquetas` labels may take before its creator stops
// waiting for it: per label, the output deadline for its sends, as much
// again for its statements, and the confirmation pause. A run waiting for
// the operator to close a message goes past it.
std::chrono::milliseconds PrazoExecucaoEtiquetas(int etiquetas,
                                                 std::chrono::milliseconds pausa = std::chrono::milliseconds(800));

class TGeraEtiquetaTesteira {
public:
    struct Ligacoes {
        // Shows a message to the operator and returns once it is closed;
        // called on the main thread. Empty: the message is only logged.
        std::function<void(const QString &texto, int tamanhoFonte, bool somErro)> mostrarMensagem;
        // The print step; empty: ImprimirLayout.
        std::function<bool(TGeraEtiquetaTesteira &, bool secundario)> imprimir;
        // The box numbering; empty: GerarNumeroCaixa.
        std::function<QString(const QString &banco, double idLinha, QString *codigoFabrica)> gerarNumero;
        // The confirmation pause after each printed label.
        std::chrono::milliseconds pausaConfirmacao{800};
        // Told (on the label thread) when the archive did not take a label's
        // sends; the run goes on either way.
        std::function<void(const QString &motivo)> arquivoFalhou;
        // The clock that names the files of fixed-width field labels;
        // empty: the system clock.
        std::function<QDateTime()> relogio;
    };

    // Starts the run of `etq` (copied). Raises when the thread cannot be
    // made; nothing runs then. `etqInterna` is false for every request of
    // this module (internal labels are not part of it).
    static std::shared_ptr<ExecucaoEtiquetas> CriarEtq(const TEtiqueta &etq, bool etqInterna, Ligacoes ligacoes);
    static std::shared_ptr<ExecucaoEtiquetas> CriarEtq(const TEtiqueta &etq, bool etqInterna);

    // For the print step (label thread).
    const TEtiqueta &etiqueta() const { return etiqueta_; }
    const QString &dataBaseNameThread() const { return dataBaseNameThread_; }
    // Shows `texto` (trimmed) on the main thread and waits until the operator
    // closes it; the printing lock is let go meanwhile and taken again after.
    void MostrarMensagem(const QString &texto, int tamanhoFonte, bool somErro);
    // The print step of one layout: main (false) or secondary (true).
    // Raises FimExecucaoEtiquetas when the layout does not exist.
    bool ImprimirLayout(bool Secundario);

    bool etiquetaImpressa = false;
    bool Impressaodll = false;

private:
    // Keeps the sends of one label in the archive (when the request asks).
    void ArquivarLabel(const ColetaEnvios &coleta) noexcept;
    // A layout of fixed-width fields, by its header row.
    bool ImprimirLayoutCampos(const db::Query &cabecalho);

    TGeraEtiquetaTesteira(const TEtiqueta &etq, Ligacoes ligacoes, std::shared_ptr<ExecucaoEtiquetas> execucao);
    void Execute();
    void Etiquetas();
    void NaThreadPrincipal(const std::function<void()> &f);

    TEtiqueta etiqueta_;
    QString dataBaseNameThread_;
    Ligacoes ligacoes_;
    std::shared_ptr<ExecucaoEtiquetas> execucao_;
    std::unique_lock<std::mutex> trava_; // the printing lock, for runs to ports
    bool validouEtq = false;
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
};

} // namespace zelta::etiquetas
