/*
 * Holds one process-wide FormatSettings behind a single mutex. The first getter or single-field
 * setter loads it from the system locale and then the settings file. setFormatSettings replaces it
 * whole and marks it loaded, so the environment is not read afterwards. carregarFormatSettings
 * re-reads the separators but keeps any short date pattern already in effect. The float
 * conversions go through C-locale text, swapping in the decimal separator.
 */
#include "core/FormatSettings.h"

#include "core/Configuracao.h"

#include <QLocale>
#include <mutex>

namespace zelta {
namespace {

// Function-local, so the module's start-up code may use them before the
// library's other static objects are constructed.
std::mutex g_mutex;
struct Estado {
    FormatSettings settings;
    // False until the first load or the first full set.
    bool carregado = false;
};
Estado &estado() {
    static Estado e;
    return e;
}

// Starts from the struct defaults and takes the first character of each locale separator.
// One-character values in the file override those; empty or longer values are ignored. The date
// pattern always stays the default here.
FormatSettings lerDoAmbiente() {
    FormatSettings fs;
    const QLocale loc = QLocale::system();
    if (!loc.decimalPoint().isEmpty()) fs.decimalSeparator = loc.decimalPoint().at(0);
    if (!loc.groupSeparator().isEmpty()) fs.thousandSeparator = loc.groupSeparator().at(0);
    const Configuracao cfg;
    const QString dec = cfg.valor(QStringLiteral("formato/separador_decimal"));
    const QString mil = cfg.valor(QStringLiteral("formato/separador_milhar"));
    if (dec.size() == 1) fs.decimalSeparator = dec.at(0);
    if (mil.size() == 1) fs.thousandSeparator = mil.at(0);
    return fs;
}

// Callers hold g_mutex.
void garantirCarregado() {
    if (!estado().carregado) {
        estado().settings = lerDoAmbiente();
        estado().carregado = true;
    }
}

} // namespace

FormatSettings formatSettings() {
    std::lock_guard lock(g_mutex);
    garantirCarregado();
    return estado().settings;
}

void setFormatSettings(const FormatSettings &fs) {
    std::lock_guard lock(g_mutex);
    estado().settings = fs;
    estado().carregado = true;
}

void setShortDateFormat(const QString &pattern) {
    std::lock_guard lock(g_mutex);
    garantirCarregado();
    estado().settings.shortDateFormat = pattern;
}

void setDecimalSeparator(QChar c) {
    std::lock_guard lock(g_mutex);
    garantirCarregado();
    estado().settings.decimalSeparator = c;
}

void setThousandSeparator(QChar c) {
    std::lock_guard lock(g_mutex);
    garantirCarregado();
    estado().settings.thousandSeparator = c;
}

void carregarFormatSettings() {
    // The locale and file are read before the mutex is taken.
    FormatSettings novo = lerDoAmbiente();
    std::lock_guard lock(g_mutex);
    novo.shortDateFormat = estado().carregado ? estado().settings.shortDateFormat : novo.shortDateFormat;
    estado().settings = novo;
    estado().carregado = true;
}

QString FloatToStr(double valor) {
    // Uses 15 significant digits, and the 'g' format may produce an exponent. With ',' in effect,
    // 1234.5 becomes "1234,5".
    QString s = QString::number(valor, 'g', 15);
    const QChar dec = formatSettings().decimalSeparator;
    if (dec != u'.') s.replace(u'.', dec);
    return s;
}

bool TryStrToFloat(const QString &texto, double &valor) {
    const QChar dec = formatSettings().decimalSeparator;
    QString s = texto.trimmed();
    if (s.isEmpty()) return false;
    if (dec != u'.') {
        // With ',' in effect, any '.' rejects the text, so grouped input such as "1.234,5" fails.
        if (s.contains(u'.')) return false;
        s.replace(dec, u'.');
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok) return false;
    valor = v;
    return true;
}

} // namespace zelta
