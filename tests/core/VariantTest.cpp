#include "core/Erro.h"
#include "core/FormatSettings.h"
#include "core/Variant.h"

#include <gtest/gtest.h>

using zelta::Variant;
using zelta::VariantType;

class VariantTest : public ::testing::Test {
protected:
    void SetUp() override {
        zelta::FormatSettings fs;
        fs.decimalSeparator = u',';
        fs.thousandSeparator = u'.';
        zelta::setFormatSettings(fs);
    }
};

TEST_F(VariantTest, DisplayTextUsesTheDecimalSeparatorInEffect) {
    EXPECT_EQ(Variant(1234.5).toString(), QStringLiteral("1234,5"));
    EXPECT_EQ(Variant(1234.5).toSqlText(), QStringLiteral("1234.5"));
    EXPECT_EQ(Variant(0.1).toSqlText(), QStringLiteral("0.1"));
    EXPECT_EQ(Variant(1e6).toSqlText(), QStringLiteral("1000000"));
    EXPECT_EQ(Variant(-2.5e-7).toSqlText(), QStringLiteral("-0.00000025"));
    EXPECT_EQ(Variant().toString(), QString());
    zelta::setDecimalSeparator(u'.');
    EXPECT_EQ(Variant(1234.5).toString(), QStringLiteral("1234.5"));
}

TEST_F(VariantTest, TextToNumberIsStrictAboutTheSeparator) {
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral(" 12,5 ")).toDouble(), 12.5);
    EXPECT_THROW(Variant(QStringLiteral("12.5")).toDouble(), zelta::Erro);
    EXPECT_THROW(Variant(QStringLiteral("abc")).toDouble(), zelta::Erro);
    EXPECT_EQ(Variant(QStringLiteral("42")).toInt32(), 42);
    EXPECT_EQ(Variant().toInt32(), 0);
    EXPECT_THROW(Variant(int64_t(1) << 40).toInt32(), zelta::Erro);
}

TEST_F(VariantTest, KindsAreKept) {
    EXPECT_EQ(Variant(int32_t(1)).type(), VariantType::Int32);
    EXPECT_EQ(Variant(int64_t(1)).type(), VariantType::Int64);
    EXPECT_EQ(Variant(1.0).type(), VariantType::Double);
    EXPECT_EQ(Variant(true).type(), VariantType::Bool);
    EXPECT_EQ(Variant("x").type(), VariantType::Text);
    EXPECT_EQ(Variant(QByteArray("x")).type(), VariantType::Blob);
    EXPECT_EQ(Variant(zelta::DateTime{1.5}).type(), VariantType::DateTime);
    EXPECT_TRUE(Variant().isNull());
}

TEST_F(VariantTest, TextToDateTimeAcceptsIsoAndTheShortDate) {
    EXPECT_EQ(Variant(QStringLiteral("2026-12-15 10:00:00")).toDateTime().toIso(),
              QStringLiteral("2026-12-15 10:00:00.000000"));
    EXPECT_EQ(Variant(QStringLiteral("15/12/2026")).toDateTime().toIso(), QStringLiteral("2026-12-15 00:00:00.000000"));
    EXPECT_THROW(Variant(QStringLiteral("31/02/2026")).toDateTime(), zelta::Erro);
}
