#include "labels/numero/NumeroCaixa.h"

#include "core/FormatSettings.h"
#include "core/Variant.h"
#include "db/Query.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelta::etiquetas {
namespace {

// The line's factory code and its company's numbering parameters (none when
// the line or the company's row is missing).
// The line's numbering and the box's number in one round trip; the server
// routine (0052) never fails: a failed draw is a null number.
constexpr const char *kNumeroCaixa = "SELECT * FROM zelta_pcp.numero_caixa_linha(:id_linha_producao)";

const QString kPicturePadrao = QStringLiteral("00000000");
const QString kPictureFabrica = QStringLiteral("000");

enum class Tipo { Zero, Cerquilha, Ponto, Texto };
struct Parte {
    Tipo tipo;
    QString texto;
};

// The first section of a picture, cut into placeholders and literal text.
std::vector<Parte> partes(const QString &picture, bool &milhar) {
    std::vector<Parte> r;
    milhar = false;
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture.at(i);
        if (c == u';') break;
        if (c == u'\'' || c == u'"') {
            const qsizetype fim = picture.indexOf(c, i + 1);
            const qsizetype ate = fim < 0 ? picture.size() : fim;
            r.push_back({Tipo::Texto, picture.mid(i + 1, ate - i - 1)});
            i = ate;
        } else if (c == u'0') {
            r.push_back({Tipo::Zero, {}});
        } else if (c == u'#') {
            r.push_back({Tipo::Cerquilha, {}});
        } else if (c == u'.') {
            r.push_back({Tipo::Ponto, {}});
        } else if (c == u',') {
            milhar = true;
        } else {
            r.push_back({Tipo::Texto, QString(c)});
        }
    }
    return r;
}

bool digito(Tipo t) { return t == Tipo::Zero || t == Tipo::Cerquilha; }

} // namespace

QString FormatarPicture(double valor, const QString &picture) {
    if (picture.isEmpty()) return FloatToStr(valor);
    bool milhar = false;
    const std::vector<Parte> ps = partes(picture, milhar);

    // Placeholders before and after the point; the integer part is padded
    // from the first "0" on, the decimals up to the last "0".
    int inteiros = 0, decimais = 0, primeiroZero = -1, ultimoZeroDecimal = -1;
    bool depoisDoPonto = false;
    for (const Parte &p : ps) {
        if (p.tipo == Tipo::Ponto) {
            depoisDoPonto = true;
        } else if (digito(p.tipo) && !depoisDoPonto) {
            if (p.tipo == Tipo::Zero && primeiroZero < 0) primeiroZero = inteiros;
            ++inteiros;
        } else if (digito(p.tipo)) {
            if (p.tipo == Tipo::Zero) ultimoZeroDecimal = decimais;
            ++decimais;
        }
    }

    const QString fixo = QString::number(std::fabs(valor), 'f', decimais);
    QString parteInteira = fixo.section(u'.', 0, 0);
    QString parteDecimal = decimais > 0 ? fixo.section(u'.', 1, 1) : QString();
    const bool negativo = valor < 0 && std::any_of(fixo.begin(), fixo.end(), [](QChar c) { return c > u'0' && c <= u'9'; });
    if (parteInteira == u"0") parteInteira.clear();
    const int minimo = primeiroZero < 0 ? 0 : inteiros - primeiroZero;
    if (parteInteira.size() < minimo) parteInteira = QString(minimo - parteInteira.size(), u'0') + parteInteira;
    while (parteDecimal.size() > ultimoZeroDecimal + 1 && parteDecimal.endsWith(u'0')) parteDecimal.chop(1);

    const FormatSettings fs = formatSettings();
    const int k = int(parteInteira.size());
    QString r;
    if (negativo) r += u'-';
    // Digit of power p of the integer part, with its group separator.
    auto escreverDigito = [&](int p) {
        r += parteInteira.at(k - 1 - p);
        if (milhar && p > 0 && p % 3 == 0) r += fs.thousandSeparator;
    };
    // Digits beyond the picture go where its first placeholder is: a
    // number is never cut.
    auto escreverExcedente = [&] {
        for (int p = k - 1; p >= inteiros; --p) escreverDigito(p);
    };

    int i = 0, j = 0;
    depoisDoPonto = false;
    bool excedenteEscrito = false;
    for (const Parte &p : ps) {
        if (p.tipo == Tipo::Texto) {
            r += p.texto;
        } else if (p.tipo == Tipo::Ponto) {
            if (!excedenteEscrito) {
                escreverExcedente();
                excedenteEscrito = true;
            }
            if (!depoisDoPonto && !parteDecimal.isEmpty()) r += fs.decimalSeparator;
            depoisDoPonto = true;
        } else if (!depoisDoPonto) {
            if (!excedenteEscrito) {
                escreverExcedente();
                excedenteEscrito = true;
            }
            const int potencia = inteiros - 1 - i++;
            if (potencia < k) escreverDigito(potencia);
        } else {
            if (j < parteDecimal.size()) r += parteDecimal.at(j);
            ++j;
        }
    }
    if (!excedenteEscrito) escreverExcedente();
    return r;
}

QString GerarNumeroCaixa(const QString &nomeBanco, double idLinhaProducao, QString *codigoFabrica) {
    try {
        db::Query q(nomeBanco);
        q.setSql(QString::fromUtf8(kNumeroCaixa));
        q.paramByName(QStringLiteral("id_linha_producao")).setFloat(idLinhaProducao);
        q.open();
        const QString fabrica = q.fieldByName(QStringLiteral("CODIGO_FABRICA")).asString();
        const QString picture = q.fieldByName(QStringLiteral("FORMATO_NUMERO_CAIXA")).asString();
        const double imprimeEmpresa = q.fieldByName(QStringLiteral("IMPRIME_EMPRESA")).asFloat();
        if (codigoFabrica) *codigoFabrica = fabrica;

        // The value is taken before the factory code is read as a number: a
        // bad code still uses up one number.
        const Variant sequencial = q.fieldByName(QStringLiteral("SEQUENCIAL")).value();
        if (sequencial.isNull()) return {};

        QString numero = FormatarPicture(sequencial.toDouble(), picture.isEmpty() ? kPicturePadrao : picture);
        if (imprimeEmpresa == 1) {
            double codigo = 0;
            if (!TryStrToFloat(fabrica, codigo)) return {};
            numero += FormatarPicture(codigo, kPictureFabrica);
        }
        return numero;
    } catch (...) {
        // Any failure gives no number; the caller records or prints it empty.
        return {};
    }
}

} // namespace zelta::etiquetas
