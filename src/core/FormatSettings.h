#pragma once
// The module's process-wide format settings: the short date pattern and the
// separators that every "text <-> number/date" conversion of the module uses.
// Separators start from the workstation's locale; the settings file may
// override them (section [formato]); tests fix them through the setters.
#include <QString>

namespace zelta {

struct FormatSettings {
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';
};

// A copy of the settings in effect (safe from any thread).
FormatSettings formatSettings();
void setFormatSettings(const FormatSettings &fs);
void setShortDateFormat(const QString &pattern);
void setDecimalSeparator(QChar c);
void setThousandSeparator(QChar c);

// Re-reads the separators from the locale and the settings file.
void carregarFormatSettings();

// Number to text and back with the separators in effect ("1234,5").
QString FloatToStr(double valor);
// Strict: the whole text must be a number written with the decimal separator
// in effect (blanks around it allowed). Returns false and leaves `valor`
// untouched otherwise.
bool TryStrToFloat(const QString &texto, double &valor);

} // namespace zelta
