/*
 * Splits the fixed-position string from a box's input into product code, box number, temperature,
 * line type, pieces and weight. Each reader returns a Resultado with the field and, on failure, a
 * coded ErroCaixa.
 */
#include "station/ciclo/DecomposicaoPlc.h"

#include "core/FormatSettings.h"
#include "station/core/CodigosErro.h"

namespace zelta::estacao {
namespace {

bool soDigitos(const QString &t) {
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// A weight as the PLC sends it (whole grams) or as the reader path writes it
// (the module's number form).
bool lerNumero(const QString &t, double &valor) {
    if (soDigitos(t)) {
        valor = t.toDouble();
        return true;
    }
    return TryStrToFloat(t, valor);
}

} // namespace

// Positions are 1-based and inclusive: Posicoes("ABCDEF", 2, 4) takes mid(1, 3), which is "BCD". A
// start past the end gives empty, and a short text gives only what is there.
QString Posicoes(const QString &texto, int inicio, int fim) {
    if (inicio > texto.size()) return {};
    return texto.mid(inicio - 1, fim - inicio + 1);
}

Resultado<QString> LerCodigoProduto(const QString &FRetorno) {
    const QString campo = Posicoes(FRetorno, 1, 9);
    if (!soDigitos(campo)) return Resultado<QString>::Falha(ErroCaixa::De(1));
    // Converting through a number strips leading zeros: "000012345" becomes "12345". An all-zero
    // field fails with "0" as its value.
    const QString codigo = QString::number(campo.toLongLong());
    if (codigo == u"0") return Resultado<QString>::Falha(ErroCaixa::De(1), codigo);
    return {codigo};
}

Resultado<QString> LerNumeroCaixa(const QString &FRetorno) {
    const QString campo = Posicoes(FRetorno, 10, 19);
    if (!soDigitos(campo) || campo.toLongLong() == 0) return Resultado<QString>::Falha(ErroCaixa::De(1), campo);
    return {campo};
}

void LerNumeroCaixa(EstadoCaixa &estado) {
    if (estado.temErro()) return;
    const auto numero = LerNumeroCaixa(estado.FRetorno);
    estado.FNumeroCaixa = numero.valor;
    estado.definirErro(numero.erro);
}

Resultado<PesoEPecas> LerPesoEPecas(const QString &FRetorno, bool linhaComClp) {
    PesoEPecas p;
    p.FTemperatura = Posicoes(FRetorno, 20, 20);
    p.FTipoLinha = Posicoes(FRetorno, 21, 21);

    // The weight runs from position 26 to the end, and positions 22 and 25 are not read. For
    // example, "12500g" loses its g, reads 12500 grams and stores 12.5.
    p.FPeso = FRetorno.mid(25);
    const qsizetype g = p.FPeso.indexOf(u'g');
    if (g >= 0) p.FPeso.remove(g, 1);
    double gramas = 0;
    // The negated comparison also refuses a zero, negative or NaN weight.
    if (!lerNumero(p.FPeso, gramas) || !(gramas / 1000 > 0)) return Resultado<PesoEPecas>::Falha(ErroCaixa::De(2), p);
    p.Peso_Gravar = gramas / 1000;

    p.FPecas = Posicoes(FRetorno, 23, 24);
    if (linhaComClp && (p.FPecas.isEmpty() || p.FPecas == u"00")) return Resultado<PesoEPecas>::Falha(ErroCaixa::De(10), p);
    if (!p.FPecas.isEmpty() && !soDigitos(p.FPecas)) return Resultado<PesoEPecas>::Falha(ErroCaixa::De(10), p);
    return {p};
}

} // namespace zelta::estacao
