#pragma once
// Sending a label text held in memory to a printer port (see
// PortaImpressora.h for what a port name may be). "PRN" is a path here.
#include <QString>

namespace zelta::etiquetas {

// Sends a label text held in memory straight to a printer port. Raises
// zelta::Erro with "Problemas ao abrir conexão com a porta " + porta +
// " da impressora !" on any failure.
void EnviarTextoImpressora(const QString &texto, const QString &porta, bool unicode);

} // namespace zelta::etiquetas
