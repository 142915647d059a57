/*
 * Keeps the message both as QString and, through toStdString, as the what() text.
 */
#include "core/Erro.h"

namespace zelta {

Erro::Erro(const QString &mensagem)
    : std::runtime_error(mensagem.toStdString()), mensagem_(mensagem) {}

} // namespace zelta
