/*
 * Picks the workstation key from the ClientName environment variable, or falls back to the trimmed
 * host name, and upper-cases either one.
 */
#include "rotinas/NomeEstacao.h"

#include "core/Texto.h"

#include <unistd.h>

namespace zelta {

QString NomeComputador() {
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
    // terminated even when it is cut.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    QString nome = QString::fromLocal8Bit(buf);
    const qsizetype ponto = nome.indexOf(u'.');
    if (ponto >= 0) nome.truncate(ponto);
    return nome.left(15);
}

QString NomeEstacao() {
    const QString cliente = qEnvironmentVariable("ClientName");
    const bool usarComputador = Aparar(cliente).isEmpty() || cliente == u"Console" || cliente == u"MS Sans Serif" ||
                                cliente.size() < 4 || cliente.contains(u'?') || cliente.contains(QChar(0x00FF));
    return MaiusculasAscii(usarComputador ? NomeComputador() : cliente);
}

} // namespace zelta
