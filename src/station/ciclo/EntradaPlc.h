#pragma once
// Boxes handed over by the conveyor's PLC: the identifier item says a box is
// there, 32 data items carry its PLC string, the confirmation item answers
// "1" (ready) and "0" (busy).
#include "core/Parada.h"
#include "station/ciclo/EntradaCaixa.h"
#include "station/plc/LinkPlc.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace zelta::estacao {

class EntradaPlc : public EntradaCaixa {
public:
    // After a box, how long the PLC is given to lower its identifier before
    // the same raise is read again (a PLC stuck at 1 then gets ERROR_0005
    // once per this interval, not in a tight loop).
    static constexpr int kEsperaBaixaMs = 1000;
    // An idle line reads the PLC again this often (a safety net; the wait
    // is woken by every change and by a stop, but a change lost while a
    // server was going down and coming back must not hold a box for long).
    static constexpr int kEsperaOciosaMs = 5'000;
    // A read that failed while the link looked up is tried again after this
    // pause; after kFalhasAteErro of them in a row the identifier is
    // reported unreadable (ERROR_9996).
    static constexpr int kPausaFalhaMs = 200;
    static constexpr int kFalhasAteErro = 5;

    explicit EntradaPlc(std::shared_ptr<LinkPlc> link);

    bool LinhaComClp() const override { return true; }
    QString LerDadosEsteira(EstadoCaixa &estado) override;
    void Aguardando() override;
    void Sincronizar() override;
    void EscreverConfirmacao(const QString &valor) override;
    void PalavraPostada() override { palavrasACaminho_.fetch_add(1); }
    void PalavraEntregue() override { palavrasACaminho_.fetch_sub(1); }
    void Parar() override;
    void DesconectarThread() override;

    const std::shared_ptr<LinkPlc> &link() const { return link_; }
    // Raises of the identifier that came with no data at all (diagnostics).
    int LeiturasVazias() const { return leiturasVazias_.load(); }

private:
    bool parado() const { return parada_.pedida() || link_->Liberado(); }
    // Sleeps up to ms unless told to stop (for the rare case the library
    // cannot wait on the identifier itself).
    void cochilar(int ms) { parada_.dormir(std::chrono::milliseconds(ms)); }
    // Sleeps until the PLC changes something (or the idle re-read is due);
    // true when the run was told to stop.
    bool aguardarMudancaOciosa();

    std::shared_ptr<LinkPlc> link_;
    Parada parada_;
    // Automation thread only: the last box's string and until when the PLC
    // has to lower its identifier before the same raise is read again.
    QString ultimaCaixa_;
    // The library's reconnections when that box was taken, whether the
    // link was seen down since, and whether its end was said again.
    int sessaoCaixa_ = 0;
    bool linkCaiu_ = false;
    bool fimRepetido_ = false;
    int falhasSeguidas_ = 0;
    std::atomic<int> leiturasVazias_{0};
    // "Ready"/"busy" words the cycle posted that the main thread has not
    // written yet (a main thread held up, by a long refresh or a loaded
    // machine, holds them back).
    std::atomic<int> palavrasACaminho_{0};
    std::chrono::steady_clock::time_point pausaAte_{};
};

} // namespace zelta::estacao
