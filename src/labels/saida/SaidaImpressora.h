#pragma once
// Sending a label held in memory to a printer port (see PortaImpressora.h
// for what a port name may be). "PRN" is a path here.
#include <QByteArray>
#include <QString>

namespace zelta::etiquetas {

// Sends a label text held in memory straight to a printer port, as UTF-8
// followed by CR LF. Raises zelta::Erro with "Problemas ao abrir conexão
// com a porta " + porta + " da impressora !" on any failure. The send is
// told to the label archive's collector, if one is open on this thread.
void EnviarTextoImpressora(const QString &texto, const QString &porta, bool unicode);

// The same for bytes sent as they are (a reprint of archived bytes); the
// collector is not told.
void EnviarBytesImpressora(const QByteArray &bytes, const QString &porta);

} // namespace zelta::etiquetas
