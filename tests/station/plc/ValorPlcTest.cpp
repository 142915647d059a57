// Values of the PLC's items as the station reads them: as text (the
// identifier) and as character codes (the data items).
#include "station/plc/ValorPlc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

using namespace zelta::estacao;

namespace {

// Each helper sets only the field that matches its type tag.
OpcVariant inteiro(int64_t n) {
    // Value-initialisation zeroes every field, so the plain OpcVariant{} case below is a variant
    // with no value, expected to give "" and no character.
    OpcVariant v{};
    v.type = OPC_INTEGER;
    v.integer = n;
    return v;
}
OpcVariant real(double d) {
    OpcVariant v{};
    v.type = OPC_FLOAT;
    v.real = d;
    return v;
}
OpcVariant texto(const char *s) {
    OpcVariant v{};
    v.type = OPC_TEXT;
    // snprintf truncates to the buffer and always ends the string; "%s" keeps a '%' in s from
    // being read as a format.
    std::snprintf(v.text, sizeof v.text, "%s", s);
    return v;
}

} // namespace

// Reals lose a trailing ".0" and print without an exponent (1e20 gives 21 digits); text comes back
// unchanged, leading space and accents included.
TEST(ValorPlc, TextoDoValor) {
    const struct {
        OpcVariant v;
        const char *esperado;
    } casos[] = {
        {inteiro(1), "1"},
        {inteiro(-5), "-5"},
        {real(1.0), "1"},
        {real(1.5), "1.5"},
        {real(0.1), "0.1"},
        {real(-2.0), "-2"},
        {real(1e20), "100000000000000000000"},
        {texto("1.0"), "1.0"},
        {texto(" 1"), " 1"},
        {texto("ação"), "ação"},
        {OpcVariant{}, ""},
    };
    for (const auto &c : casos) EXPECT_EQ(TextoValorPlc(c.v).toStdString(), c.esperado) << c.esperado;
}

// A code must be from 1 to 0x10FFFF and not a surrogate such as 0xD800; a real must be whole and
// finite; text must be plain digits with an optional '+', so "0065" gives 'A'.
TEST(ValorPlc, CodigoDeCaractere) {
    // An empty optional marks cases that yield no character.
    const std::optional<char32_t> falha;
    const struct {
        const char *nome;
        OpcVariant v;
        std::optional<char32_t> esperado;
    } casos[] = {
        {"inteiro", inteiro(65), U'A'},
        {"maior caractere", inteiro(0x10FFFF), U'\U0010FFFF'},
        {"fora do Unicode", inteiro(0x110000), falha},
        {"zero", inteiro(0), falha},
        {"negativo", inteiro(-65), falha},
        {"meio de par", inteiro(0xD800), falha},
        {"real inteiro", real(65.0), U'A'},
        {"real com fração", real(65.5), falha},
        {"real NaN", real(std::nan("")), falha},
        {"real enorme", real(1e300), falha},
        {"dígitos", texto("65"), U'A'},
        {"sinal +", texto("+65"), U'A'},
        {"zeros à esquerda", texto("0065"), U'A'},
        {"espaço antes", texto(" 48"), falha},
        {"espaço depois", texto("48 "), falha},
        {"letra no meio", texto("4A"), falha},
        {"letra", texto("A"), falha},
        {"só sinal", texto("-"), falha},
        {"texto negativo", texto("-1"), falha},
        {"texto zero", texto("0"), falha},
        {"texto real", texto("65.0"), falha},
        {"estouro", texto("99999999999999999999999"), falha},
        {"vazio", OpcVariant{}, falha},
    };
    for (const auto &c : casos) EXPECT_EQ(CodigoCaracterePlc(c.v), c.esperado) << c.nome;
}
