#pragma once
// The temporary file a label of fixed-width fields is written to before it
// goes to the printer: the user's temporary folder + "ZELTA/", named
// "etiqueta_" + box number, with the time appended while that name is taken.
#include <QDateTime>
#include <QString>
#include <functional>

namespace zelta::etiquetas {

// The clock the time suffix is read from; empty: the system clock.
using Relogio = std::function<QDateTime()>;

// QDir::tempPath() ($TMPDIR, else /tmp) + "/ZELTA", created 0700 when
// missing. A folder there that is a link, another user's, or open to others
// is refused (raises zelta::Erro): label files are written into it by name.
QString PastaArquivoEtiqueta();

// "etiqueta_" + box number inside `pasta`; while a file of that name exists,
// "etiqueta_" + box number + "ddMMyy_HH_mm_ss" of the clock. The eleventh
// such replacement raises zelta::Erro. The box number is data: "/", "\" and
// control characters in it become "_", so the name never leaves the folder.
QString NomeArquivoEtiqueta(const QString &pasta, const QString &numeroCaixa, const Relogio &relogio);

} // namespace zelta::etiquetas
