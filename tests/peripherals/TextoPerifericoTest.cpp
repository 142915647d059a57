/*
 * Checks the peripheral text helpers: parity and flow-control names mapped to enum values, digit
 * extraction, text-to-number conversion under the global decimal separator, and the starting
 * values of a new parametrization record.
 */
#include "core/FormatSettings.h"
#include "peripherals/Parametrizacao.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::perifericos;

TEST(TextoPeriferico, ParidadeDoTexto) {
    const struct {
        const char *texto;
        TParidadePeriferico esperado;
    } casos[] = {
        {"Nenhum", ppNenhum}, {"par", ppPar},       {"PAR", ppPar},         {"ímpar", ppImpar},
        {"ÍMPAR", ppImpar},   {"Ímpar", ppImpar},   {"impar", ppEspaco},    {"marca", ppMarca},
        {"espaço", ppEspaco}, {"", ppEspaco},       {" par", ppEspaco},     {"xyz", ppEspaco},
    };
    // Matching ignores case but not accents: "impar" without the accent falls to ppEspaco, as do
    // empty, space-padded and unknown text.
    for (const auto &c : casos) EXPECT_EQ(ParidadeDeTexto(QString::fromUtf8(c.texto)), c.esperado) << c.texto;
}

TEST(TextoPeriferico, ControleDeFluxoDoTexto) {
    const struct {
        const char *texto;
        TControleFluxo esperado;
    } casos[] = {
        {"nenhum", cfNenhum}, {"Hardware", cfHardware}, {"SOFTWARE", cfSoftware},
        {"XON/XOFF", cfNenhum}, {"", cfNenhum},
    };
    // "XON/XOFF" and empty text give cfNenhum, so only the words hardware and software, in any
    // case, select flow control.
    for (const auto &c : casos) EXPECT_EQ(ControleFluxoDeTexto(QString::fromUtf8(c.texto)), c.esperado) << c.texto;
}

TEST(TextoPeriferico, SomenteNumeros) {
    EXPECT_EQ(SomenteNumeros(QStringLiteral("  -12.340 kg")), QStringLiteral("12340"));
    EXPECT_EQ(SomenteNumeros(QStringLiteral("kg")), QString());
    EXPECT_EQ(SomenteNumeros(QStringLiteral("٣4")), QStringLiteral("4")); // only the digits 0 to 9
}

TEST(TextoPeriferico, TextoParaReal) {
    // The separator is a process-wide setting, so it is saved here and restored at the end,
    // letting later tests see it unchanged.
    const QChar anterior = formatSettings().decimalSeparator;
    setDecimalSeparator(u',');
    EXPECT_EQ(TextoParaReal(QStringLiteral("abc"), 0), 0);
    EXPECT_EQ(TextoParaReal(QStringLiteral("abc"), -7), -7);
    // With a comma separator the point is read as grouping, so "1.234,5" gives 1234.5; text that
    // does not convert, like "1,2,3", returns the second argument.
    EXPECT_EQ(TextoParaReal(QStringLiteral("1.234,5"), 0), 1234.5);
    EXPECT_EQ(TextoParaReal(QStringLiteral("0001234567"), 0), 1234567);
    EXPECT_EQ(TextoParaReal(QStringLiteral(""), 3), 3);
    EXPECT_EQ(TextoParaReal(QStringLiteral("1,2,3"), 9), 9);
    // With a decimal point the text converts as written (box numbers are digits).
    setDecimalSeparator(u'.');
    EXPECT_EQ(TextoParaReal(QStringLiteral("0001234567"), 0), 1234567);
    EXPECT_EQ(TextoParaReal(QStringLiteral("1234.5"), 0), 1234.5);
    EXPECT_EQ(TextoParaReal(QStringLiteral("1,5"), 8), 8);
    setDecimalSeparator(anterior);
}

TEST(TextoPeriferico, RegistroNovoComValoresIniciais) {
    const TParametrizacaoPeriferico r;
    EXPECT_FALSE(r.Parametrizado);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(r.Paridade, ppNenhum);
    EXPECT_EQ(r.ControleFluxo, cfNenhum);
    EXPECT_EQ(r.id_parametro_balanca_item, Variant(int32_t(0)));
    EXPECT_EQ(r.id_parametro_balanca, Variant(int32_t(0)));
    EXPECT_TRUE(r.PortaComunicacao.isEmpty());
}
