#include "peripherals/Balanca.h"

#include "core/FormatSettings.h"
#include "peripherals/Parametrizacao.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zelta::perifericos {

namespace {

QString semQuebras(const QString &s) {
    if (!s.contains(u'\r') && !s.contains(u'\n')) return s;
    QString t = s;
    t.remove(u'\r');
    t.remove(u'\n');
    return t;
}

void removerPrimeiro(QString &s, QChar c) {
    const qsizetype i = s.indexOf(c);
    if (i >= 0) s.remove(i, 1);
}

// Decimal text (blanks around it allowed, the decimal separator in effect)
// to an extended value.
std::optional<long double> converterDecimal(const QString &w) {
    qsizetype ini = 0, fim = w.size();
    while (ini < fim && w.at(ini) == u' ') ++ini;
    while (fim > ini && w.at(fim - 1) == u' ') --fim;
    if (ini == fim) return std::nullopt;
    const QChar separador = formatSettings().decimalSeparator;
    std::string ascii;
    ascii.reserve(size_t(fim - ini));
    bool temDigito = false, temSeparador = false;
    for (qsizetype i = ini; i < fim; ++i) {
        const QChar c = w.at(i);
        if (c >= u'0' && c <= u'9') {
            ascii.push_back(char(c.unicode()));
            temDigito = true;
        } else if (c == separador && !temSeparador) {
            ascii.push_back('.');
            temSeparador = true;
        } else {
            return std::nullopt; // a blank inside the digits, a foreign separator
        }
    }
    if (!temDigito) return std::nullopt;
    long double v = 0;
    const auto [fimConv, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || fimConv != ascii.data() + ascii.size()) return std::nullopt;
    return v;
}

} // namespace

void TBalanca::manter() {
    FPeso = FPesoAnterior;
    FPesoEstavel = FPesoEstavelAnterior;
}

long double TBalanca::FatorCasasDecimais() const {
    long double f = 1;
    const int n = CasasDecimaisPeso < 0 ? -CasasDecimaisPeso : CasasDecimaisPeso;
    for (int i = 0; i < n; ++i) f *= 10;
    return CasasDecimaisPeso < 0 ? 1 / f : f;
}

std::optional<long double> TBalanca::ExtrairPeso(const QString &s) const {
    const QString t = semQuebras(s);
    const qsizetype inicio = PosicaoInicioPeso < 1 ? 0 : PosicaoInicioPeso - 1;
    // A minus sign just before the field (blanks between allowed) belongs to
    // the weight: a negative weight is never taken. A plus sign says nothing.
    for (qsizetype i = qMin(inicio, t.size()) - 1; i >= 0; --i) {
        if (t.at(i) == u' ') continue;
        if (t.at(i) == u'-') return std::nullopt;
        break;
    }
    QString w = TamanhoPeso > 0 ? t.mid(inicio, TamanhoPeso) : QString();
    // A leading plus sign inside the field reads as positive; a minus sign
    // anywhere in it stays unreadable below.
    for (qsizetype i = 0; i < w.size(); ++i) {
        if (w.at(i) == u' ') continue;
        if (w.at(i) == u'+') w[i] = u' ';
        break;
    }
    removerPrimeiro(w, u',');
    removerPrimeiro(w, u'.');
    QString conferencia = w;
    removerPrimeiro(conferencia, u'.');
    conferencia.remove(u' ');
    // Only digits, blanks and the separators removed above: a minus sign,
    // a letter, an overload mark or a control character makes the field
    // unreadable.
    if (SomenteNumeros(w) != conferencia) return std::nullopt;
    const auto valor = converterDecimal(w);
    if (!valor) return std::nullopt;
    return *valor / FatorCasasDecimais();
}

QString TBalanca::ExtrairCaracterEstabilizacao(const QString &s) const {
    if (PosicaoCaracterEstabilizacao < 1) return {};
    return semQuebras(s).mid(PosicaoCaracterEstabilizacao - 1, 1);
}

void TBalanca::processarString(const Variant &stringBalanca) {
    QString s;
    try {
        s = stringBalanca.toString();
    } catch (...) {
        StringProcessada = false;
        FUltimoErro = ErroQuadroBalanca::Conversao;
        manter();
        return;
    }
    processarString(s);
}

void TBalanca::processarString(const QString &s) {
    StringProcessada = false;
    FUltimoErro = ErroQuadroBalanca::Nenhum;
    if (TamanhoBuffer > 0 && s.size() != TamanhoBuffer) {
        FUltimoErro = ErroQuadroBalanca::Tamanho;
        manter();
        return;
    }
    try {
        const auto peso = ExtrairPeso(s);
        if (!peso) {
            // An unreadable field is not a reading: it neither repeats the
            // previous weight nor counts towards its stability.
            FUltimoErro = ErroQuadroBalanca::CampoPeso;
            manter();
            return;
        }
        FPeso = *peso;
        if (FPeso == FPesoAnterior) {
            if (QuantidadeVezesPesoVerificado < std::numeric_limits<int32_t>::max()) ++QuantidadeVezesPesoVerificado;
        } else {
            QuantidadeVezesPesoVerificado = 0;
        }
        bool estavel = false;
        if (UtilizaEstabilizacaoBalanca == 1) {
            // An empty stability character marks nothing as stable.
            estavel = !CaracterPesoEstavel.isEmpty() && ExtrairCaracterEstabilizacao(s) == CaracterPesoEstavel;
        } else if (UtilizaEstabilizacaoBalanca == 0) {
            estavel = QuantidadeVezesPesoVerificado >= QuantidadeVerificacoesPeso;
        }
        if (QuantidadeVerificacoesPeso == 0 && UtilizaEstabilizacaoBalanca == 0) estavel = false;
        if (UtilizaProtocoloPrt1) estavel = true;
        FPesoEstavel = estavel;
        FPesoAnterior = FPeso;
        FPesoEstavelAnterior = FPesoEstavel;
    } catch (...) {
        FUltimoErro = ErroQuadroBalanca::Conversao;
        manter();
        return;
    }
    StringProcessada = true;
}

QString TBalanca::geraStringLeitura(const QString &str) {
    try {
        const qsizetype n = TamanhoBuffer > 0 ? TamanhoBuffer : kTamanhoQuadroPadrao;
        FStringSerial += str;
        if (FStringSerial.size() < n) return {};

        QString quadro;
        qsizetype p = -1;
        if (CaracterInicioString >= 0 && CaracterInicioString <= 0xFFFF)
            p = FStringSerial.indexOf(QChar(char16_t(CaracterInicioString)));
        if (p >= 0) {
            if (FStringSerial.size() - (p + 1) < n) {
                FStringSerial.remove(0, p); // wait for the rest, from the start character on
            } else {
                quadro = FStringSerial.mid(p + 1, n);
                FStringSerial.remove(0, p + 1 + n);
            }
        }
        if (FStringSerial.size() > kMaximoBuffer) FStringSerial = FStringSerial.right(kMaximoBuffer);
        return quadro;
    } catch (...) {
        FStringSerial.clear();
        return {};
    }
}

QString TBalanca::MensagemUltimoErro() const {
    switch (FUltimoErro) {
    case ErroQuadroBalanca::Nenhum: return {};
    case ErroQuadroBalanca::Tamanho:
        return QStringLiteral("BAL_0001: Tamanho do texto da balança diferente do parametrizado.");
    case ErroQuadroBalanca::CampoPeso: return QStringLiteral("BAL_0002: Campo de peso inválido no texto da balança.");
    case ErroQuadroBalanca::Conversao: return QStringLiteral("BAL_0003: Texto da balança ilegível.");
    }
    return {};
}

} // namespace zelta::perifericos
