#pragma once
// The module's deployment settings: an INI file kept outside the repository
// (database account, role, format overrides). Its path is $ZELTA_CONFIG, or
// $XDG_CONFIG_HOME/zelta/modulo.ini, or ~/.config/zelta/modulo.ini.
// Values such as passwords are read here and handed on; never log them.
#include <QString>

namespace zelta {

class Configuracao {
public:
    Configuracao();                              // the default file
    explicit Configuracao(const QString &arquivo);

    static QString arquivoPadrao();
    const QString &arquivo() const { return arquivo_; }

    // "secao/chave"; empty when the file or the key is missing.
    QString valor(const QString &chave, const QString &padrao = {}) const;

private:
    QString arquivo_;
};

} // namespace zelta
