#pragma once
// A port that names a CUPS queue: the label's bytes as a raw job on it, as
// a label printer shared through the spooler takes them. Open finds the
// queue (a name CUPS does not know fails here), rewrite creates the job,
// write sends the bytes, close hands the job over for printing.
#include "labels/saida/PortaImpressora.h"
#include "labels/saida/TrabalhoCups.h"

namespace zelta::etiquetas {

class DestinoFilaCups : public DestinoImpressora {
public:
    explicit DestinoFilaCups(QString fila) : fila_(std::move(fila)) {}
    bool abrir() override;
    bool reescrever() override;
    bool escrever(const QByteArray &dados) override;
    bool fechar() override;

private:
    QString fila_;
    TrabalhoCups trabalho_;
};

} // namespace zelta::etiquetas
