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

QString Posicoes(const QString &texto, int inicio, int fim) {
    if (inicio > texto.size()) return {};
    return texto.mid(inicio - 1, fim - inicio + 1);
}

void LerCodigoProduto(EstadoCaixa &estado) {
    if (estado.temErro()) return;
    const QString campo = Posicoes(estado.FRetorno, 1, 9);
    if (!soDigitos(campo)) {
        estado.definirErro(1);
        return;
    }
    estado.FCodigoProduto = QString::number(campo.toLongLong());
    if (estado.FCodigoProduto == u"0") estado.definirErro(1);
}

void LerNumeroCaixa(EstadoCaixa &estado) {
    if (estado.temErro()) return;
    estado.FNumeroCaixa = Posicoes(estado.FRetorno, 10, 19);
    if (!soDigitos(estado.FNumeroCaixa) || estado.FNumeroCaixa.toLongLong() == 0)
        estado.definirErro(1);
}

void LerPesoEPecas(EstadoCaixa &estado, bool linhaComClp) {
    if (estado.temErro()) return;
    estado.FTemperatura = Posicoes(estado.FRetorno, 20, 20);
    estado.FTipoLinha = Posicoes(estado.FRetorno, 21, 21);

    estado.FPeso = estado.FRetorno.mid(25);
    const qsizetype g = estado.FPeso.indexOf(u'g');
    if (g >= 0) estado.FPeso.remove(g, 1);
    double gramas = 0;
    if (!lerNumero(estado.FPeso, gramas) || !(gramas / 1000 > 0)) {
        estado.definirErro(2);
        return;
    }
    estado.Peso_Gravar = gramas / 1000;

    estado.FPecas = Posicoes(estado.FRetorno, 23, 24);
    if (linhaComClp && (estado.FPecas.isEmpty() || estado.FPecas == u"00")) {
        estado.definirErro(10);
        return;
    }
    if (!estado.FPecas.isEmpty() && !soDigitos(estado.FPecas)) estado.definirErro(10);
}

} // namespace zelta::estacao
