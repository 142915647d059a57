#pragma once
// Base of every error the module raises on purpose. The text is what the
// operator (or the error dialog's translation) sees, so it is kept in pt-BR.
#include <QString>
#include <stdexcept>

namespace zelta {

class Erro : public std::runtime_error {
public:
    explicit Erro(const QString &mensagem);
    const QString &mensagem() const noexcept { return mensagem_; }

private:
    QString mensagem_;
};

} // namespace zelta
