#pragma once
// The reader input's steady clock, telling a test when the automation thread
// first goes to wait: at the start of a box, for its reading. From then on
// what a device hands over is taken for that box (a reading that came before
// is dropped with the last box's leftovers).
#include "station/ciclo/EntradaLeitor.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zelta::teste {

class RelogioQueAvisa : public estacao::EntradaLeitor::Relogio {
public:
    void aguardar(estacao::SinalCampos &sinal, uint64_t vista, Instante prazo) override {
        {
            std::lock_guard l(m_);
            esperou_ = true;
            if (prazo == Instante::max()) ++esperasDeLeitura_; // the reading's wait has no deadline
        }
        cv_.notify_all();
        Relogio::aguardar(sinal, vista, prazo);
    }

    // Blocks until the thread's first wait; false when `limite` passed first.
    bool esperarPrimeiraEspera(std::chrono::milliseconds limite) {
        std::unique_lock l(m_);
        return cv_.wait_for(l, limite, [this] { return esperou_; });
    }

    // Waits for a reading so far. A count taken once a box's outcome is in
    // the database: the next wait is the next box's, after its leftovers
    // were dropped.
    uint64_t esperasDeLeitura() {
        std::lock_guard l(m_);
        return esperasDeLeitura_;
    }
    bool esperarLeituraApos(uint64_t contagem, std::chrono::milliseconds limite) {
        std::unique_lock l(m_);
        return cv_.wait_for(l, limite, [&] { return esperasDeLeitura_ > contagem; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool esperou_ = false;
    uint64_t esperasDeLeitura_ = 0;
};

} // namespace zelta::teste
