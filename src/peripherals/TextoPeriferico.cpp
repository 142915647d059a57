// Text conversions of the peripheral parameters, apart from the loader so
// that the frame parser needs no database.
#include "core/FormatSettings.h"
#include "peripherals/Parametrizacao.h"

#include <cmath>

namespace zelta::perifericos {

TParidadePeriferico ParidadeDeTexto(const QString &texto) {
    const QString t = texto.toUpper();
    if (t == QStringLiteral("NENHUM")) return ppNenhum;
    if (t == QStringLiteral("PAR")) return ppPar;
    if (t == QStringLiteral("ÍMPAR")) return ppImpar;
    if (t == QStringLiteral("MARCA")) return ppMarca;
    return ppEspaco;
}

TControleFluxo ControleFluxoDeTexto(const QString &texto) {
    const QString t = texto.toUpper();
    if (t == QStringLiteral("HARDWARE")) return cfHardware;
    if (t == QStringLiteral("SOFTWARE")) return cfSoftware;
    return cfNenhum;
}

QString SomenteNumeros(const QString &Texto) {
    QString r;
    r.reserve(Texto.size());
    for (QChar c : Texto)
        if (c >= u'0' && c <= u'9') r += c;
    return r;
}

double TextoParaReal(const QString &Texto, double Padrao) {
    QString t = Texto;
    // With a decimal comma, points are thousands separators and go away.
    if (formatSettings().decimalSeparator == u',') t.remove(u'.');
    double valor = 0;
    if (!TryStrToFloat(t, valor) || !std::isfinite(valor)) return Padrao;
    return valor;
}

} // namespace zelta::perifericos
