#pragma once
// Lines without a PLC until their reader and scale are plugged in: the run
// shows its status texts and waits for the stop.
#include "station/ciclo/EntradaCaixa.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace zelta::estacao {

class EntradaSemLeitor : public EntradaCaixa {
public:
    explicit EntradaSemLeitor(std::function<void(const QString &)> progresso) : progresso_(std::move(progresso)) {}

    bool LinhaComClp() const override { return false; }
    QString LerDadosEsteira(EstadoCaixa &) override {
        std::unique_lock l(m_);
        cv_.wait(l, [this] { return parar_; });
        return {};
    }
    void Aguardando() override { mostrar(QStringLiteral("ERP Disponível - Aguardando...")); }
    void Sincronizar() override { mostrar(QStringLiteral("Lendo Peso...")); }
    void EscreverConfirmacao(const QString &) override {}
    void Parar() override {
        {
            std::lock_guard l(m_);
            parar_ = true;
        }
        cv_.notify_all();
    }
    void DesconectarThread() override {}

private:
    void mostrar(const QString &t) {
        if (progresso_) progresso_(t);
    }
    std::function<void(const QString &)> progresso_;
    std::mutex m_;
    std::condition_variable cv_;
    bool parar_ = false;
};

} // namespace zelta::estacao
