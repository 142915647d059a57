/*
 * Formats the absolute value with fixed decimals and splits it at '.'. It groups the integer part
 * by threes, joins the parts with the decimal separator, and restores the minus sign only when
 * some digit is nonzero. Infinities and NaN are returned unformatted.
 */
#include "core/FormatoNumero.h"

#include "core/FormatSettings.h"

#include <algorithm>
#include <cmath>

namespace zelta {

QString FormatarNumero(double valor, int decimais, bool milhar) {
    if (!std::isfinite(valor)) return QString::number(valor);
    const FormatSettings fs = formatSettings();
    QString t = QString::number(std::fabs(valor), 'f', decimais);
    QString inteira = t, fracao;
    if (const qsizetype ponto = t.indexOf(u'.'); ponto >= 0) {
        inteira = t.left(ponto);
        fracao = t.mid(ponto + 1);
    }
    if (milhar && !fs.thousandSeparator.isNull())
        for (qsizetype i = inteira.size() - 3; i > 0; i -= 3) inteira.insert(i, fs.thousandSeparator);
    QString r = fracao.isEmpty() ? inteira : inteira + fs.decimalSeparator + fracao;
    // "-0,000" is shown as zero: the sign comes from the rounded digits.
    const bool zero = std::none_of(r.begin(), r.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    return valor < 0 && !zero ? u'-' + r : r;
}

} // namespace zelta
