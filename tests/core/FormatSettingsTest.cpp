/*
 * Checks that the INI file named by ZELTA_CONFIG overrides the C locale's separators once
 * carregarFormatSettings runs. It also checks that the short date format set beforehand survives
 * the reload.
 */
#include "core/FormatSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

TEST(FormatSettings, SettingsFileOverridesTheLocaleSeparators) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("modulo.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[formato]\nseparador_decimal=,\nseparador_milhar=.\n");
    f.close();
    // Both variables are set before loading, because the load reads them. LC_ALL=C makes the
    // locale's own separators differ from the file's.
    setenv("ZELTA_CONFIG", ini.toLocal8Bit().constData(), 1);
    setenv("LC_ALL", "C", 1);
    zelta::setShortDateFormat(QStringLiteral("dd/mm/yyyy"));
    zelta::carregarFormatSettings();
    const zelta::FormatSettings fs = zelta::formatSettings();
    EXPECT_EQ(fs.decimalSeparator, u',');
    EXPECT_EQ(fs.thousandSeparator, u'.');
    EXPECT_EQ(fs.shortDateFormat, QStringLiteral("dd/mm/yyyy")); // kept across reloads
    // FloatToStr uses the decimal separator just loaded from the file.
    EXPECT_EQ(zelta::FloatToStr(0.5), QStringLiteral("0,5"));
    unsetenv("ZELTA_CONFIG");
}
