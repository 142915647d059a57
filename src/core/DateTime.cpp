/*
 * Converts between the day-count representation and Qt dates, times and ISO text. The whole part
 * of `dias` is the day relative to the base date, and the absolute value of the fraction is the
 * time of day, so negative values still carry the time as a positive fraction. date(), time() and
 * toIsoStd() each derive microseconds by rounding that fraction. A fraction that rounds to a full
 * day is read as midnight of the next day. Display text uses FormatarData with the short date
 * pattern from the format settings.
 */
#include "core/DateTime.h"

#include "core/FormatSettings.h"

#include <cmath>
#include <cstdio>

namespace zelta {
namespace {

constexpr qint64 kMicrosPorDia = 86'400'000'000LL;
// Julian day of the base date, subtracted so that 30 Dec 1899 is day 0 and 31 Dec 1899 is day 1.
const qint64 kJulianoBase = QDate(1899, 12, 30).toJulianDay();

// Reads exactly `n` digits at `pos`. On short text or a non-digit it only sets `ok` to false and
// never back to true, so a chain of calls needs one check at the end.
int lerInteiro(std::string_view s, size_t pos, size_t n, bool &ok) {
    if (pos + n > s.size()) { ok = false; return 0; }
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') { ok = false; return 0; }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

} // namespace

// For days before the base, the fraction is subtracted so its magnitude is still the time: 29 Dec
// 1899 06:00 gives day -1 and fraction 0.25, which makes -1.25. An invalid time counts as
// midnight.
DateTime DateTime::fromDate(const QDate &d, const QTime &t) {
    const qint64 dia = d.toJulianDay() - kJulianoBase;
    const double frac = t.isValid() ? t.msecsSinceStartOfDay() / 86'400'000.0 : 0.0;
    return DateTime{dia >= 0 ? double(dia) + frac : double(dia) - frac};
}

DateTime DateTime::fromQDateTime(const QDateTime &dt) {
    return fromDate(dt.date(), dt.time());
}

DateTime DateTime::now() { return fromQDateTime(QDateTime::currentDateTime()); }

std::optional<DateTime> DateTime::fromIso(std::string_view s) {
    bool ok = true;
    size_t p = 0;
    // Years may have more than four digits in the server's output.
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    // The leading digit run is the year, and it must be at least four digits long.
    if (p < 4) return std::nullopt;
    const int ano = lerInteiro(s, 0, p, ok);
    // Checks the "-MM-DD" shape right after the year before reading month and day.
    if (!ok || p + 6 > s.size() || s[p] != '-' || s[p + 3] != '-') return std::nullopt;
    const int mes = lerInteiro(s, p + 1, 2, ok);
    const int dia = lerInteiro(s, p + 4, 2, ok);
    if (!ok) return std::nullopt;
    p += 6;
    // QDate rejects impossible days, so "2023-02-30" yields nullopt.
    const QDate data(ano, mes, dia);
    if (!data.isValid()) return std::nullopt;
    qint64 micros = 0;
    // The time part is optional. Each later field's ':' is checked before it is read, and a
    // missing one fails the parse.
    if (p < s.size() && (s[p] == ' ' || s[p] == 'T')) {
        const int h = lerInteiro(s, p + 1, 2, ok);
        const int m = (p + 3 < s.size() && s[p + 3] == ':') ? lerInteiro(s, p + 4, 2, ok) : (ok = false, 0);
        const int seg = (p + 6 < s.size() && s[p + 6] == ':') ? lerInteiro(s, p + 7, 2, ok) : (ok = false, 0);
        // Hour 24 and second 60 pass the checks. "24:00:00" makes a fraction of exactly 1.0, which
        // lands on the next day's midnight.
        if (!ok || h > 24 || m > 59 || seg > 60) return std::nullopt;
        micros = ((h * 60LL + m) * 60LL + seg) * 1'000'000LL;
        // Skips the separator plus "HH:MM:SS".
        p += 9;
        if (p < s.size() && s[p] == '.') {
            qint64 frac = 0;
            int digitos = 0;
            ++p;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
                // Only the first six fraction digits count (microseconds); any further digits are
                // consumed and dropped.
                if (digitos < 6) { frac = frac * 10 + (s[p] - '0'); ++digitos; }
                ++p;
            }
            while (digitos++ < 6) frac *= 10;
            micros += frac;
        }
    }
    // A trailing zone (+03, -03:30) or " BC" is not ours to interpret.
    const qint64 diaN = data.toJulianDay() - kJulianoBase;
    const double fr = double(micros) / double(kMicrosPorDia);
    return DateTime{diaN >= 0 ? double(diaN) + fr : double(diaN) - fr};
}

// Unlike date(), which rolls over to the next day, this clamps a fraction that rounds to a full
// day to the last microsecond.
qint64 DateTime::microssegundosDoDia() const {
    const double inteiro = std::trunc(dias);
    qint64 us = std::llround(std::fabs(dias - inteiro) * double(kMicrosPorDia));
    if (us >= kMicrosPorDia) us = kMicrosPorDia - 1;
    return us;
}

QDate DateTime::date() const {
    double inteiro = std::trunc(dias);
    // A fraction that rounds up to a whole day belongs to the next day.
    if (std::llround(std::fabs(dias - inteiro) * double(kMicrosPorDia)) >= kMicrosPorDia)
        inteiro += dias >= 0 ? 1 : -1;
    return QDate::fromJulianDay(kJulianoBase + qint64(inteiro));
}

QTime DateTime::time() const {
    const double inteiro = std::trunc(dias);
    const qint64 us = std::llround(std::fabs(dias - inteiro) * double(kMicrosPorDia));
    // Same rollover as date(): a full rounded day is midnight of the next day.
    if (us >= kMicrosPorDia) return QTime(0, 0);
    // Rounds to the nearest millisecond and caps at 23:59:59.999, so 86'399'999'600 µs does not
    // become 24:00.
    return QTime::fromMSecsSinceStartOfDay(int((us + 500) / 1000 >= 86'400'000 ? 86'399'999 : (us + 500) / 1000));
}

QDateTime DateTime::toQDateTime() const { return QDateTime(date(), time()); }

QString DateTime::toIso() const { return QString::fromLatin1(toIsoStd()); }

std::string DateTime::toIsoStd() const {
    const QDate d = date();
    const double inteiro = std::trunc(dias);
    qint64 us = std::llround(std::fabs(dias - inteiro) * double(kMicrosPorDia));
    // Mirrors the rollover in date(): a full rounded day prints as 00:00:00.000000.
    if (us >= kMicrosPorDia) us = 0;
    const qint64 seg = us / 1'000'000;
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02lld:%02lld:%02lld.%06lld", d.year(), d.month(),
                                d.day(), seg / 3600, (seg / 60) % 60, seg % 60, us % 1'000'000);
    return std::string(buf, size_t(n));
}

QString DateTime::toDateString() const {
    return FormatarData(date(), formatSettings().shortDateFormat);
}

QString DateTime::toString() const {
    QString s = toDateString();
    const QTime t = time();
    // The time is appended only when it is not exactly midnight.
    if (t.msecsSinceStartOfDay() != 0) s += u' ' + t.toString(QStringLiteral("hh:mm:ss"));
    return s;
}

// Matches runs of d, m and y in either case. A y run of one or two letters gives the year modulo
// 100; a longer run gives at least four digits. Single d or m are unpadded, and every other
// character is copied as is. Example: "d/m/yy" on 5 Mar 2024 gives "5/3/24".
QString FormatarData(const QDate &d, const QString &pattern) {
    QString out;
    qsizetype i = 0;
    const auto contar = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern.at(i + n).toLower() == c) ++n;
        return n;
    };
    while (i < pattern.size()) {
        const QChar c = pattern.at(i).toLower();
        if (c == u'd' || c == u'm' || c == u'y') {
            const qsizetype n = contar(c);
            int v = c == u'd' ? d.day() : c == u'm' ? d.month() : d.year();
            if (c == u'y') {
                if (n <= 2) out += QString::number(v % 100).rightJustified(2, u'0');
                else out += QString::number(v).rightJustified(4, u'0');
            } else {
                out += n >= 2 ? QString::number(v).rightJustified(2, u'0') : QString::number(v);
            }
            i += n;
        } else {
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

} // namespace zelta
