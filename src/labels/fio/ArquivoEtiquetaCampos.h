#pragma once
// The temporary file a label of fixed-width fields is written to before it
// goes to the printer: a folder of the user's own, named "etiqueta_" + box
// number, with the time appended while that name is taken.
#include <QDateTime>
#include <QString>
#include <functional>

namespace zelta::etiquetas {

// The clock the time suffix is read from; empty: the system clock.
using Relogio = std::function<QDateTime()>;

// The user's own folder, with a "/" at the end: $XDG_RUNTIME_DIR/ZELTA when
// that runtime folder is the user's, else QDir::tempPath() ($TMPDIR, else
// /tmp) + "/ZELTA-" + the user's uid; created 0700 when missing. One that is
// a link, not a folder, another user's, or not of mode 0700 is refused
// (raises zelta::Erro saying which): label files are written into it by name.
QString PastaArquivoEtiqueta();

// "etiqueta_" + box number inside `pasta`; while a file of that name exists,
// "etiqueta_" + box number + "ddMMyy_HH_mm_ss" of the clock. The eleventh
// such replacement raises zelta::Erro. The box number is data: "/", "\" and
// control characters in it become "_", so the name never leaves the folder.
QString NomeArquivoEtiqueta(const QString &pasta, const QString &numeroCaixa, const Relogio &relogio);

} // namespace zelta::etiquetas
