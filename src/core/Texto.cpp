/*
 * MaiusculasAscii shifts only a–z down by 32. Aparar trims code units up to U+0020 from both ends,
 * so all-blank text gives an empty string.
 */
#include "core/Texto.h"

namespace zelta {

QString MaiusculasAscii(const QString &texto) {
    QString r = texto;
    for (QChar &c : r) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z') c = QChar(char16_t(u - 32));
    }
    return r;
}

QString Aparar(const QString &texto) {
    qsizetype ini = 0, fim = texto.size();
    while (ini < fim && texto.at(ini).unicode() <= u' ') ++ini;
    while (fim > ini && texto.at(fim - 1).unicode() <= u' ') --fim;
    return texto.mid(ini, fim - ini);
}

} // namespace zelta
