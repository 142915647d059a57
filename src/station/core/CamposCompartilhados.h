#pragma once
// Fields the window and its automation thread both read and write. Each is
// replaced and read as a whole value: flags are atomic, texts sit behind a
// small lock, so a reader never sees half of a write. Every new text also
// wakes the automation thread, which sleeps on the fields' signal instead of
// polling them.
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zelta::estacao {

// A counter that moves on every change of the fields; waiters sleep until it
// moves past the value they saw.
class SinalCampos {
public:
    void avisar() {
        {
            std::lock_guard l(m_);
            ++versao_;
        }
        cv_.notify_all();
    }
    uint64_t versao() const {
        std::lock_guard l(m_);
        return versao_;
    }
    // Sleeps until the counter differs from `vista` or the deadline passes;
    // returns the counter.
    uint64_t aguardar(uint64_t vista, std::chrono::steady_clock::time_point prazo) {
        std::unique_lock l(m_);
        cv_.wait_until(l, prazo, [&] { return versao_ != vista; });
        return versao_;
    }
    uint64_t aguardar(uint64_t vista) {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return versao_ != vista; });
        return versao_;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    uint64_t versao_ = 0;
};

class TextoCompartilhado {
public:
    explicit TextoCompartilhado(SinalCampos *sinal = nullptr) : sinal_(sinal) {}

    void definir(const QString &t) {
        {
            std::lock_guard l(m_);
            texto_ = t;
            ++versao_;
        }
        if (sinal_) sinal_->avisar();
    }
    QString ler() const {
        std::lock_guard l(m_);
        return texto_;
    }
    // The text and how many times it was set: the same frame sent twice is
    // two readings.
    QString ler(uint64_t &versao) const {
        std::lock_guard l(m_);
        versao = versao_;
        return texto_;
    }
    // Takes the text and leaves it empty (a block read once by the cycle).
    QString tomar() {
        std::lock_guard l(m_);
        QString t;
        t.swap(texto_);
        return t;
    }

private:
    SinalCampos *sinal_;
    mutable std::mutex m_;
    QString texto_;
    uint64_t versao_ = 0;
};

struct CamposCompartilhados {
    std::atomic<bool> vErroThread{false};
    std::atomic<bool> vReiniciaThread{false};
    std::atomic<bool> pesagemAtiva{false};
    SinalCampos sinal;
    TextoCompartilhado vRetornoComPortLeitor{&sinal};
    TextoCompartilhado vRetornoComPortBalanca{&sinal};
    TextoCompartilhado vRetornossClientBalanca{&sinal};
    // Why the run ended on an error (set before its end is posted).
    TextoCompartilhado motivoFim;
};

} // namespace zelta::estacao
