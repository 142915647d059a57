#pragma once
// "TSPRN" (and "PRN" for label files): the text goes to the system's default
// printer as a plain-text job, which the queue's filters set as lines on a
// page. Open finds the default destination, rewrite creates the job and its
// document, write sends the text, close hands the job over for printing.
#include "labels/saida/PortaImpressora.h"
#include "labels/saida/TrabalhoCups.h"

namespace zelta::etiquetas {

class DestinoTextoPadrao : public DestinoImpressora {
public:
    bool abrir() override;
    bool reescrever() override;
    bool escrever(const QByteArray &dados) override;
    bool fechar() override;

private:
    TrabalhoCups trabalho_;
};

} // namespace zelta::etiquetas
