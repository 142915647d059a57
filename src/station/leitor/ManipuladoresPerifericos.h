#pragma once
// What the window does with the data its devices deliver: each text
// replaces the last one as a whole, and the automation thread is woken.
// Main thread.
#include "station/core/CamposCompartilhados.h"

#include <QString>

namespace zelta::estacao {

// A complete reader packet, without leading and trailing blanks and
// control characters.
void DataPacketLeitorPacket(CamposCompartilhados &campos, const QString &Str);
// A complete serial scale packet, trimmed the same way.
void DataPacketBalancaPacket(CamposCompartilhados &campos, const QString &Str);
// All the text that was waiting on the network scale's socket.
void ssClientBalancaRead(CamposCompartilhados &campos, const QString &texto);

} // namespace zelta::estacao
