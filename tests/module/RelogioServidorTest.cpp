#include "module/RelogioServidor.h"

#include <gtest/gtest.h>

using zelta::DateTime;

// Each case shifts local by a day fraction: 0.125 of a day is three hours, accepted either way,
// while one second more or even a thousandth of a second past it is refused.
TEST(RelogioServidor, ThreeHoursEitherWayIsStillFine) {
    const DateTime local = DateTime::fromDate({2026, 12, 15}, {10, 17, 33, 421});
    // One second as a fraction of a day, since DateTime counts time in days through dias.
    const double s = 1.0 / 86400;
    struct Caso { double desvio; bool ok; };
    const Caso casos[] = {
        {0, true}, {0.125, true}, {-0.125, true}, {0.125 + s, false}, {-0.125 - s, false},
        {0.125 + 0.001 * s, false}, {1, false}, {-1, false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(zelta::RelogiosCompativeis(DateTime{local.dias + c.desvio}, local), c.ok) << c.desvio;
    // Exactly three hours built from wall-clock values, not day fractions.
    EXPECT_TRUE(zelta::RelogiosCompativeis(DateTime::fromDate({2026, 12, 15}, {13, 17, 33, 421}), local));
    // 07:17:33.421 is exactly three hours before 10:17:33.421 and passes; 07:17:32.421 is one
    // second more and fails.
    EXPECT_TRUE(zelta::RelogiosCompativeis(DateTime::fromDate({2026, 12, 15}, {7, 17, 33, 421}), local));
    EXPECT_FALSE(zelta::RelogiosCompativeis(DateTime::fromDate({2026, 12, 15}, {7, 17, 32, 421}), local));
}
