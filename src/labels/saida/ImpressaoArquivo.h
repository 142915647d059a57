#pragma once
// Label files written from legacy field layouts, put on a printer by the
// label thread. These never raise for output problems: each failure is one
// call of the message step (shown to the operator with the error sound, the
// label thread waiting), and the result tells the caller it failed.
#include <QString>
#include <functional>

namespace zelta::etiquetas {

// Shows a failure message to the operator in that font size.
using Mensageiro = std::function<void(const QString &texto, int tamanhoFonte)>;

// The file's lines, joined without line breaks, then CR LF, to a port (see
// PortaImpressora.h; "PRN" and "TSPRN" are the default printer). The bytes
// go out as they are in the file (in the code pages its ^CI declare); to the
// default printer they go as text, read in those pages, as UTF-8. A missing file fails
// with no message. Returns true when it failed.
bool ImprimirArquivoPorta(const QString &arquivo, const QString &porta, const Mensageiro &mensagem);

// The file's bytes, unchanged, as a raw job on a CUPS destination (the
// default one when impressora is empty). Returns 0 once the job is handed
// over for printing, otherwise CUPS's error code (an ipp_status_t).
int ImprimirArquivoSpool(const QString &arquivo, const QString &impressora, const Mensageiro &mensagem);

} // namespace zelta::etiquetas
