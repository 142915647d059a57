#pragma once
// Fields the window and its automation thread both read and write. Each is
// replaced and read as a whole value: flags are atomic, texts sit behind a
// small lock, so a reader never sees half of a write.
#include <QString>
#include <atomic>
#include <mutex>

namespace zelta::estacao {

class TextoCompartilhado {
public:
    void definir(const QString &t) {
        std::lock_guard l(m_);
        texto_ = t;
    }
    QString ler() const {
        std::lock_guard l(m_);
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
    mutable std::mutex m_;
    QString texto_;
};

struct CamposCompartilhados {
    std::atomic<bool> vErroThread{false};
    std::atomic<bool> vReiniciaThread{false};
    std::atomic<bool> pesagemAtiva{false};
    TextoCompartilhado vRetornoComPortLeitor;
    TextoCompartilhado vRetornoComPortBalanca;
    TextoCompartilhado vRetornossClientBalanca;
};

} // namespace zelta::estacao
