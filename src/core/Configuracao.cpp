#include "core/Configuracao.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace zelta {

Configuracao::Configuracao() : arquivo_(arquivoPadrao()) {}

Configuracao::Configuracao(const QString &arquivo) : arquivo_(arquivo) {}

QString Configuracao::arquivoPadrao() {
    const QString explicito = qEnvironmentVariable("ZELTA_CONFIG");
    if (!explicito.isEmpty()) return explicito;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zelta/modulo.ini");
}

QString Configuracao::valor(const QString &chave, const QString &padrao) const {
    if (!QFileInfo::exists(arquivo_)) return padrao;
    QSettings s(arquivo_, QSettings::IniFormat);
    const QVariant v = s.value(chave, padrao);
    // The INI reader splits unquoted values at commas; a comma is a valid
    // value here (the decimal separator), so the pieces are joined back.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(u',');
    return v.toString();
}

} // namespace zelta
