/*
 * Tests DateTime: the day count from 30 Dec 1899 including the fraction of the day, ISO text read
 * back with six fractional digits, rejection of malformed text, and printing with the short date
 * format in effect.
 */
#include "core/DateTime.h"
#include "core/FormatSettings.h"

#include <gtest/gtest.h>

using zelta::DateTime;

TEST(DateTime, DayCountFrom30December1899) {
    struct Caso { QDate data; QTime hora; double dias; };
    // The fraction is the share of the day: 03:00 is 0.125 and 12:00 is 0.5, so 31 Dec 1899 03:00
    // gives 1.125.
    const Caso casos[] = {
        {{1899, 12, 30}, {0, 0}, 0.0},
        {{1899, 12, 31}, {3, 0}, 1.125},
        {{1900, 1, 1}, {0, 0}, 2.0},
        {{2026, 12, 15}, {12, 0}, 46371.5},
        // Before the base day the time still counts forwards from midnight.
        {{1899, 12, 29}, {6, 0}, -1.25},
    };
    for (const auto &c : casos) {
        const DateTime dt = DateTime::fromDate(c.data, c.hora);
        EXPECT_DOUBLE_EQ(dt.dias, c.dias) << c.data.toString().toStdString();
        EXPECT_EQ(dt.date(), c.data);
        EXPECT_EQ(dt.time(), c.hora);
    }
}

TEST(DateTime, IsoTextRoundTrip) {
    struct Caso { const char *entrada; const char *saida; };
    const Caso casos[] = {
        {"2026-12-15 10:30:45.123456", "2026-12-15 10:30:45.123456"},
        {"2026-12-15 10:30:45", "2026-12-15 10:30:45.000000"},
        {"2026-12-15", "2026-12-15 00:00:00.000000"},
        {"2026-12-15 23:59:59.999999", "2026-12-15 23:59:59.999999"},
        {"2026-12-15 10:30:45-03", "2026-12-15 10:30:45.000000"}, // zone ignored
        {"1850-03-01 06:00:00", "1850-03-01 06:00:00.000000"},
    };
    for (const auto &c : casos) {
        const auto dt = DateTime::fromIso(c.entrada);
        // ASSERT stops the test at the first text that fails to parse, so toIso never runs on an
        // empty result.
        ASSERT_TRUE(dt) << c.entrada;
        EXPECT_EQ(dt->toIso().toStdString(), c.saida);
    }
    // Month 13 and 30 February are rejected, not rolled over into a later date.
    for (const char *ruim : {"", "2026", "2026-13-01", "2026-02-30", "abcd-ef-gh", "2026-12-15 1x:00:00"})
        EXPECT_FALSE(DateTime::fromIso(ruim)) << ruim;
}

TEST(DateTime, ShortDateFormatInEffect) {
    // The short date format is global, so later tests see it too. In it "mm" means the month, as
    // "07/03/2026" shows.
    zelta::setShortDateFormat(QStringLiteral("dd/mm/yyyy"));
    const DateTime d = DateTime::fromDate({2026, 3, 7});
    EXPECT_EQ(d.toString(), QStringLiteral("07/03/2026"));
    EXPECT_EQ(DateTime::fromDate({2026, 3, 7}, {8, 5, 9}).toString(), QStringLiteral("07/03/2026 08:05:09"));
    // Single letters give no leading zero, and "yy" gives a two-digit year.
    EXPECT_EQ(zelta::FormatarData({2026, 3, 7}, QStringLiteral("d-m-yy")), QStringLiteral("7-3-26"));
}
