// The functions the field layouts' expressions call, on this server, against
// the results the layouts' original database gives for the same calls.
#include "db/Query.h"
#include "support/BancoTeste.h"
#include "support/TextoGtest.h"

#include <gtest/gtest.h>

using namespace zelta;
using db::Query;

namespace {

// Value of a one-column statement with :v (text) and :f bound; null when
// the value is null.
std::optional<QString> valor(const char *sql, const char *v, const char *f = nullptr) {
    Query q;
    q.setSql(QString::fromUtf8(sql));
    if (q.findParam(QStringLiteral("v"))) q.paramByName(QStringLiteral("v")).setText(QString::fromUtf8(v));
    if (f) q.paramByName(QStringLiteral("f")).setText(QString::fromUtf8(f));
    q.open();
    if (q.field(0).isNull()) return std::nullopt;
    return q.field(0).asString();
}

#define TO_CHAR_NLS(tipo) "SELECT TO_CHAR(CAST(:v AS " tipo "), :f, 'NLS_NUMERIC_CHARACTERS='',.''')"

TEST(FuncoesLayoutTest, NumbersWithTheDecimalComma) {
    struct Caso {
        const char *sql;
        const char *valor;
        const char *formato;
        const char *texto;
    };
    const char *numeric = TO_CHAR_NLS("numeric");
    const Caso casos[] = {
        // A blank for the sign, blanks for unused digit positions.
        {numeric, "12.5", "990D000", "  12,500"},
        {numeric, "0", "990D000", "   0,000"},
        {numeric, "-12.5", "990D000", " -12,500"},
        {numeric, "-0.5", "990D00", "  -0,50"},
        {numeric, "0", "999D99", "    ,00"},
        {numeric, "5", "000", " 005"},
        {numeric, "12.5", "990d000", "  12,500"},
        // Group marks, blank where no digit precedes them.
        {numeric, "1234.5", "9G999D99", " 1.234,50"},
        {numeric, "5", "9G999D99", "     5,00"},
        {numeric, "-1234.5", "9G999D99", "-1.234,50"},
        {numeric, "1234567.891", "9G999G999D99", " 1.234.567,89"},
        // Fill mode: no blanks, no trailing zeros of 9 positions.
        {numeric, "12.5", "FM990D00", "12,50"},
        {numeric, "-12.5", "FM990D000", "-12,500"},
        {numeric, "1234.5", "FM9999D99", "1234,5"},
        {numeric, "12", "FM99D99", "12,"},
        {numeric, "0.5", "FM999D99", ",5"},
        {numeric, "1234.5", "FM9G999D00", "1.234,50"},
        // Rounding half away from zero.
        {numeric, "2.5", "9", " 3"},
        {numeric, "-2.5", "9", "-3"},
        {numeric, "0.125", "0D00", " 0,13"},
        // Too wide, also after rounding: '#' over the whole width.
        {numeric, "12345", "990D000", "########"},
        {numeric, "999.9996", "990D000", "########"},
        {numeric, "1234567", "9G999D99", "#########"},
        {numeric, "-1000", "990", "####"},
        // Written marks are fixed, whatever the NLS argument says.
        {numeric, "12.5", "990.000", "  12.500"},
        {numeric, "1234.5", "9,999.99", " 1,234.50"},
        // Every column kind that reaches it converts exactly.
        {TO_CHAR_NLS("float8"), "12.5", "990D000", "  12,500"},
        {TO_CHAR_NLS("float8"), "0.1", "FM0D0000000000", "0,1000000000"},
        {TO_CHAR_NLS("float8"), "2.675", "0D00", " 2,68"},
        {TO_CHAR_NLS("real"), "0.1", "FM0D000000000", "0,100000000"},
        {TO_CHAR_NLS("real"), "2.675", "0D00", " 2,68"},
        {TO_CHAR_NLS("int4"), "12", "990D000", "  12,000"},
        {TO_CHAR_NLS("int8"), "9007199254740993", "FM9999999999999999", "9007199254740993"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(valor(c.sql, c.valor, c.formato), QString::fromUtf8(c.texto))
            << c.sql << " " << c.valor << " " << c.formato;

    EXPECT_EQ(valor("SELECT TO_CHAR(CAST(NULL AS numeric), '990D0', 'NLS_NUMERIC_CHARACTERS='',.''')", nullptr),
              std::nullopt);
}

TEST(FuncoesLayoutTest, DateTimesInTheLayoutsPictures) {
    const std::pair<const char *, const char *> casos[] = {
        {"DD/MM/YYYY", "07/03/2026"},
        {"DD/MM/YY", "07/03/26"},
        {"HH24:MI", "21:05"},
        {"HH:MI AM", "09:05 PM"},
        {"DDMMYY", "070326"},
        {"YYYYMMDD", "20260307"},
        {"MM", "03"},
        {"YY", "26"},
        {"dd/mm/yyyy hh24:mi:ss", "07/03/2026 21:05:04"},
        {"\"Lote \"YYMMDD", "Lote 260307"},
        {"FMDD", "7"}, // only alone: there FM held to the end of the picture
        {"DDD", "066"},
        {"Q", "1"},
        {"WW", "10"},
        {"IW", "10"},
    };
    for (const auto &[formato, texto] : casos) {
        Query q;
        q.setSql(QStringLiteral("SELECT TO_CHAR(:d , :f)"));
        q.paramByName(QStringLiteral("d")).setDateTime(*DateTime::fromIso("2026-03-07 21:05:04"));
        q.paramByName(QStringLiteral("f")).setText(QString::fromUtf8(formato));
        q.open();
        EXPECT_EQ(q.field(0).asString(), QString::fromUtf8(texto)) << formato;
    }
    EXPECT_EQ(valor("SELECT TO_CHAR(DATE '2000-01-01', :f)", nullptr, "J"), QStringLiteral("2451545"));
}

TEST(FuncoesLayoutTest, PadCutsAndTrimTakesBlanksOnly) {
    struct Caso {
        const char *sql;
        const char *valor;
        std::optional<QString> texto;
    };
    const Caso casos[] = {
        {"SELECT RPAD(:v, 3)", "abcdef", QStringLiteral("abc")},
        {"SELECT RPAD(:v, 4)", "ab", QStringLiteral("ab  ")},
        {"SELECT RPAD(:v, 5)", "açã", QStringLiteral("açã  ")},
        {"SELECT RPAD(:v, 0)", "ab", QString()},
        {"SELECT RPAD(:v, 3)", "", std::nullopt}, // empty text binds as null
        {"SELECT TRIM(:v)", "  a b  ", QStringLiteral("a b")},
        {"SELECT TRIM(:v)", "\ta\r ", QStringLiteral("\ta\r")},
        {"SELECT TRIM( :v)", "", std::nullopt},
        // A stored empty text is not null here: a fixed record keeps its width.
        {"SELECT RPAD(t, 3) FROM (VALUES (CAST('' AS varchar))) v(t)", nullptr, QStringLiteral("   ")},
    };
    for (const Caso &c : casos) EXPECT_EQ(valor(c.sql, c.valor), c.texto) << c.sql << " [" << (c.valor ? c.valor : "") << "]";
}

} // namespace
