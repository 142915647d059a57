#include "rotinas/HexParaTexto.h"

#include <gtest/gtest.h>

using zelta::HexParaTexto;

TEST(HexParaTexto, Utf16LowByteFirst) {
    struct Caso { const char *hex; QString texto; };
    const Caso casos[] = {
        {"41004200", QStringLiteral("AB")},
        {"", QString()},
        {"410", QString()},                       // one byte: no whole character
        {"4100420", QStringLiteral("A")},         // trailing odd byte dropped
        {"e700e300", QStringLiteral("çã")},
        {"E700E300", QStringLiteral("çã")},
        {"2d4e", QString(QChar(0x4e2d))},         // 中
        {"4100zz004200", QString(QStringLiteral("A")) + QChar(0) + QChar(0)}, // stops at the bad pair
    };
    for (const auto &c : casos) EXPECT_EQ(HexParaTexto(c.hex), c.texto) << c.hex;
}
