#pragma once
// Label fields stored as hex text of UTF-16LE bytes ("4100" is "A").
#include <QByteArray>
#include <QString>

namespace zelta {

// Two hex digits a byte, two bytes a character, low byte first; a trailing
// odd byte is dropped. From the first pair that is not two hex digits on,
// the characters are zero code units. Never raises.
QString HexParaTexto(const QByteArray &hex);

} // namespace zelta
