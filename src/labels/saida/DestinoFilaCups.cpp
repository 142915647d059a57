#include "labels/saida/DestinoFilaCups.h"

#include <cups/cups.h>

namespace zelta::etiquetas {

bool DestinoFilaCups::abrir() { return trabalho_.localizar(fila_); }

bool DestinoFilaCups::reescrever() { return trabalho_.criar() && trabalho_.iniciarDocumento(CUPS_FORMAT_RAW); }

bool DestinoFilaCups::escrever(const QByteArray &dados) { return trabalho_.escrever(dados); }

bool DestinoFilaCups::fechar() {
    const bool ok = trabalho_.concluir();
    trabalho_.encerrar();
    return ok;
}

} // namespace zelta::etiquetas
