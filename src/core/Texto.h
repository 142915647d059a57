#pragma once
// Small text helpers with the exact semantics the module's rules rely on
// (they differ from Qt's locale-aware defaults on purpose).
#include <QString>

namespace zelta {

// Upper-cases only the letters a to z; accented letters stay as they are.
QString MaiusculasAscii(const QString &texto);

// Removes leading and trailing characters up to and including the blank
// (control characters too), as the classic Trim does.
QString Aparar(const QString &texto);

} // namespace zelta
