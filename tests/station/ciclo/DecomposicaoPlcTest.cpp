// Reading the fields of a PLC string: every field that is not a number ends
// the box with its own coded error, and the first error wins.
#include "core/FormatSettings.h"
#include "station/ciclo/DecomposicaoPlc.h"
#include "station/core/CodigosErro.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::estacao;

namespace {

struct Caso {
    const char *plc;
    bool comClp;
    int erro; // 0: none
};

// The fields in the cycle's order; the first error ends the reading.
struct Campos {
    QString codigo, numeroCaixa;
    PesoEPecas peso;
};

QString lerTudo(const QString &plc, bool comClp, Campos &e) {
    const auto codigo = LerCodigoProduto(plc);
    if (!codigo.ok()) return codigo.erro.texto;
    e.codigo = codigo.valor;
    const auto numero = LerNumeroCaixa(plc);
    if (!numero.ok()) return numero.erro.texto;
    e.numeroCaixa = numero.valor;
    const auto peso = LerPesoEPecas(plc, comClp);
    e.peso = peso.valor;
    return peso.erro.texto;
}

} // namespace

TEST(DecomposicaoPlc, CamposECodigos) {
    setDecimalSeparator(u',');
    const Caso casos[] = {
        {"000040101100000000101%05%21400g", true, 0},
        {"000000000000000000000%00%99030g", true, 1},  // product code 0 comes first
        {"00004A101100000000101%05%21400g", true, 1},  // product code not a number
        {"000040101000000000001%05%21400g", true, 1},  // pre-label all zeros
        {"0000401011000X0000101%05%21400g", true, 1},  // pre-label not a number
        {"000040101100000000101%05%0g", true, 2},
        {"000040101100000000101%05%21A00g", true, 2},
        {"000040101100000000101%05%", true, 2},         // no weight at all
        {"000040101100000000101%00%21400g", true, 10},
        {"000040101100000000101%00%21400g", false, 0}, // a reader line accepts "00"
        {"000040101100000000101%0A%21400g", false, 10},
        {"0000401011000000001", true, 2},              // cut short after the pre-label
        {"000040101100000000101X05Y21400g", true, 0},   // separators are not checked
        {"000040101100000000101%05%21400,5g", true, 0}, // the reader path's weight form
    };
    for (const Caso &c : casos) {
        Campos e;
        const QString erro = lerTudo(QString::fromLatin1(c.plc), c.comClp, e);
        EXPECT_EQ(erro, c.erro ? MensagemErro(c.erro) : QString()) << c.plc;
    }
}

TEST(DecomposicaoPlc, ValoresDaCaixa) {
    Campos e;
    ASSERT_TRUE(lerTudo(QStringLiteral("000040101100000000172%05%21400g"), true, e).isEmpty());
    EXPECT_EQ(e.codigo, QStringLiteral("40101"));
    EXPECT_EQ(e.numeroCaixa, QStringLiteral("1000000001"));
    EXPECT_EQ(e.peso.FTemperatura, QStringLiteral("7"));
    EXPECT_EQ(e.peso.FTipoLinha, QStringLiteral("2"));
    EXPECT_EQ(e.peso.FPecas, QStringLiteral("05"));
    EXPECT_EQ(e.peso.FPeso, QStringLiteral("21400"));
    EXPECT_DOUBLE_EQ(e.peso.Peso_Gravar, 21.4);
}
