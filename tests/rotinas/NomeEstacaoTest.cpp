/*
 * Tests that the station name is the ClientName environment variable upper-cased in ASCII only. It
 * falls back to the upper-cased computer name when the variable is unset, blank, one of the listed
 * placeholder values, under four characters, or holds '?' or 'ÿ'.
 */
#include "rotinas/NomeEstacao.h"

#include "core/Texto.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace zelta;

TEST(NomeEstacao, ClientNameOrTheComputerName) {
    const QString computador = MaiusculasAscii(NomeComputador());
    ASSERT_FALSE(computador.isEmpty());
    EXPECT_LE(NomeComputador().size(), 15);
    struct Caso { const char *valor; QString esperado; };
    const Caso casos[] = {
        {nullptr, computador},
        {"", computador},
        {"    ", computador},
        {"Console", computador},
        {"MS Sans Serif", computador},
        {"abc", computador},        // shorter than 4
        {"ab?cd", computador},
        {"caixaÿ1", computador},
        {"estacao-07", QStringLiteral("ESTACAO-07")},
        {"console", QStringLiteral("CONSOLE")},  // the comparison is exact
        {" ab ", QStringLiteral(" AB ")},         // used as read, not trimmed
        {"balança01", QStringLiteral("BALANçA01")},
    };
    for (const auto &c : casos) {
        // setenv overwrites the value left by the previous case. The unset case needs unsetenv,
        // because a null value cannot be passed to setenv.
        if (c.valor) setenv("ClientName", c.valor, 1);
        else unsetenv("ClientName");
        EXPECT_EQ(NomeEstacao(), c.esperado) << (c.valor ? c.valor : "(unset)");
    }
    // Clears the variable so later tests in the same process see it unset.
    unsetenv("ClientName");
}
