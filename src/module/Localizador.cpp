#include "module/Localizador.h"

#include "core/Erro.h"

#include <QFile>

namespace zelta {

void TLocalizador::carregar(const QString &arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Erro(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(arquivo, f.errorString()));
    idiomas_.clear();
    textos_.clear();
    QString secao;
    while (!f.atEnd()) {
        const QString linha = QString::fromUtf8(f.readLine()).trimmed();
        if (linha.isEmpty() || linha.startsWith(u';') || linha.startsWith(u'#')) continue;
        if (linha.startsWith(u'[') && linha.endsWith(u']')) {
            secao = linha.mid(1, linha.size() - 2).trimmed();
            if (!idiomas_.contains(secao)) idiomas_ << secao;
            continue;
        }
        const qsizetype igual = linha.indexOf(u'=');
        const qsizetype barra = linha.indexOf(u'/');
        if (secao.isEmpty() || igual < 0 || barra < 0 || barra > igual) continue;
        textos_[secao][{linha.left(barra), linha.mid(barra + 1, igual - barra - 1)}] = linha.mid(igual + 1);
    }
}

void TLocalizador::selecionarIdioma(int indice) {
    if (idiomas_.isEmpty()) {
        indice_ = -1;
        return;
    }
    indice_ = std::clamp(indice, 0, int(idiomas_.size()) - 1);
}

QString TLocalizador::translate(const char *context, const char *sourceText, const char *, int) const {
    if (!ativo_ || indice_ < 0) return {};
    const auto sec = textos_.find(idiomas_.at(indice_));
    if (sec == textos_.end()) return {};
    const auto it = sec->second.find({QString::fromUtf8(context), QString::fromUtf8(sourceText)});
    return it == sec->second.end() ? QString() : it->second;
}

bool TLocalizador::isEmpty() const { return textos_.empty(); }

} // namespace zelta
