#pragma once
// Boxes of a line without a PLC: a barcode reader reads the pre-label, then
// the scale is read for the line's weighing window. The thread sleeps until
// the window's handlers hand over a reading or a scale text (or it is told
// to stop); it never polls. The devices themselves live on the main thread.
#include "core/Parada.h"
#include "peripherals/Balanca.h"
#include "peripherals/Parametrizacao.h"
#include "station/ciclo/EntradaCaixa.h"
#include "station/core/CamposCompartilhados.h"
#include "station/core/DispositivosLeitor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zelta::estacao {

class EntradaLeitor : public EntradaCaixa {
public:
    // The time the thread waits on: where "now" is, and how it sleeps until
    // the fields' signal moves past what it saw or a deadline on this clock
    // comes (time_point::max(): no deadline). The default is the steady
    // clock; tests drive the weighing window in virtual time with their own.
    class Relogio {
    public:
        using Instante = std::chrono::steady_clock::time_point;
        virtual ~Relogio() = default;
        virtual Instante agora() { return std::chrono::steady_clock::now(); }
        virtual void aguardar(SinalCampos &sinal, uint64_t vista, Instante prazo) {
            if (prazo == Instante::max())
                sinal.aguardar(vista);
            else
                sinal.aguardar(vista, prazo);
        }
    };
    using Postar = std::function<void(std::function<void()>)>;

    struct Ligacoes {
        std::shared_ptr<CamposCompartilhados> campos;
        // The run's database (the reading's pre-label and line).
        QString nomeBanco = QStringLiteral("Data_Base");
        // Main-thread devices (may be null: nothing to clear or close).
        std::shared_ptr<DispositivosLeitor> dispositivos;
        // Queues a call to the main thread, in order, not waited for.
        Postar postar;
        // Status text of the window (called on the main thread).
        std::function<void(const QString &)> progresso;
        // Error dialog; called from the automation thread, waits for OK.
        std::function<void(const QString &)> erro;
    };

    EntradaLeitor(Ligacoes ligacoes, perifericos::TParametrizacaoPeriferico parametroPeriferico,
                  perifericos::TBalanca objBalanca);

    bool LinhaComClp() const override { return false; }
    QString LerDadosEsteira(EstadoCaixa &estado) override;
    void Aguardando() override;
    void Sincronizar() override;
    void EscreverConfirmacao(const QString &) override {}
    void Parar() override;
    void DesconectarThread() override;

    // One scale text to the weight in kilograms as text (the module's number
    // form); empty when not weighing or when the text could not be handled.
    QString LeituraGenerica(const QString &vString);
    double Peso_Gravar() const { return Peso_Gravar_; }

    // Tests put the weighing window's clock anywhere (it must never depend
    // on the time of day) and move it themselves.
    void definirRelogio(std::shared_ptr<Relogio> relogio) { relogio_ = std::move(relogio); }

    static constexpr int kTamanhoLeitura = 25;

private:
    bool AguardarLeitura(QString &leitura);
    void VerificarLeitura(EstadoCaixa &estado);
    QString Pesar();
    void cochilar(int ms) { parada_.dormir(std::chrono::milliseconds(ms)); }
    bool parado() const { return parada_.pedida(); }

    Ligacoes l_;
    perifericos::TParametrizacaoPeriferico parametroPeriferico_;
    perifericos::TBalanca objBalanca_;
    std::shared_ptr<Relogio> relogio_;
    int vLimite_ = 0;
    double Peso_Gravar_ = 0;
    Parada parada_;
};

} // namespace zelta::estacao
