#include "labels/saida/DestinoTextoPadrao.h"

#include <cups/cups.h>

namespace zelta::etiquetas {

bool DestinoTextoPadrao::abrir() { return trabalho_.localizar(QString()); }

bool DestinoTextoPadrao::reescrever() { return trabalho_.criar() && trabalho_.iniciarDocumento(CUPS_FORMAT_TEXT); }

bool DestinoTextoPadrao::escrever(const QByteArray &dados) { return trabalho_.escrever(dados); }

bool DestinoTextoPadrao::fechar() {
    const bool ok = trabalho_.concluir();
    trabalho_.encerrar();
    return ok;
}

} // namespace zelta::etiquetas
