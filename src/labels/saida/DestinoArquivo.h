#pragma once
// A port that is a path: printer or serial device, or a plain file. Plain
// POSIX calls, so that a failing write or close is seen in its own step.
#include "labels/saida/PortaImpressora.h"

namespace zelta::etiquetas {

class DestinoArquivo : public DestinoImpressora {
public:
    explicit DestinoArquivo(QString caminho) : caminho_(std::move(caminho)) {}
    ~DestinoArquivo() override;
    bool abrir() override;
    bool reescrever() override;
    bool escrever(const QByteArray &dados) override;
    bool fechar() override;

private:
    QString caminho_;
    int fd_ = -1;
};

} // namespace zelta::etiquetas
