/*
 * Tests that MaiusculasAscii uppercases only the ASCII letters and leaves accented ones as they
 * are, and that Aparar strips spaces, tabs and CR/LF from both ends, turning an all-blank string
 * into an empty one.
 */
#include "core/Texto.h"

#include <gtest/gtest.h>

TEST(Texto, UpperCasesOnlyAsciiLetters) {
    EXPECT_EQ(zelta::MaiusculasAscii(QStringLiteral("frigorífico ação 1a")), QStringLiteral("FRIGORíFICO AçãO 1A"));
}

TEST(Texto, TrimRemovesBlanksAndControlCharacters) {
    EXPECT_EQ(zelta::Aparar(QStringLiteral(" \t zelta_pcp.sq \r\n")), QStringLiteral("zelta_pcp.sq"));
    EXPECT_EQ(zelta::Aparar(QStringLiteral("   ")), QString());
}
