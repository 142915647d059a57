#include "station/core/ExecucaoAutomacao.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zelta::estacao {
namespace {

class ExecucaoSemCiclo : public ExecucaoAutomacao, public std::enable_shared_from_this<ExecucaoSemCiclo> {
public:
    void LimparVariaveisCiclo() override {}
    void Iniciar() override { iniciada_ = true; }
    bool Iniciada() const override { return iniciada_; }
    void EscreverConfirmacao(const QString &) override {}
    void DesconectarThread() override {}
    void Terminar() override {
        if (terminada_) return;
        terminada_ = true;
        // Ends at once, but reports it later, from the event loop, as a
        // thread ending on its own would; the run lives until it has.
        auto eu = shared_from_this();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [eu] {
                if (eu->aoFinalizar) eu->aoFinalizar(eu.get());
            },
            Qt::QueuedConnection);
    }
    bool Terminada() const override { return terminada_; }

private:
    bool iniciada_ = false;
    bool terminada_ = false;
};

} // namespace

std::shared_ptr<ExecucaoAutomacao> CriarExecucaoSemCiclo(const ContextoExecucao &) {
    return std::make_shared<ExecucaoSemCiclo>();
}

} // namespace zelta::estacao
