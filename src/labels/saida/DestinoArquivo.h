#pragma once
// A port that is a path: printer or serial device, or a plain file. Plain
// POSIX calls, so that a failing write or close is seen in its own step.
// Opened non-blocking: a paused printer or a serial line held by flow
// control makes the write wait on poll() until the deadline, never longer;
// a serial line's unsent bytes are dropped then, so closing it cannot wait
// for them either.
#include "labels/saida/PortaImpressora.h"

namespace zelta::etiquetas {

class DestinoArquivo : public DestinoImpressora {
public:
    // criar: a missing file is created (a path the plant typed); a device
    // of the settings' table that is not there fails instead.
    explicit DestinoArquivo(QString caminho, bool criar = true) : caminho_(std::move(caminho)), criar_(criar) {}
    ~DestinoArquivo() override;
    bool abrir() override;
    bool reescrever() override;
    bool escrever(const QByteArray &dados) override;
    bool fechar() override;

private:
    // A terminal's output queue emptied before the deadline.
    bool esvaziarTerminal();

    QString caminho_;
    bool criar_;
    int fd_ = -1;
    bool terminal_ = false;
};

} // namespace zelta::etiquetas
