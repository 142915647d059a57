#pragma once
// Date-times as the module counts them: days since 30 December 1899, the time
// being the fraction of the day (0.125 is three hours). Wall-clock time, no
// time zone, like the server's clock the station compares against.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace zelta {

struct DateTime {
    double dias = 0.0;

    static DateTime fromQDateTime(const QDateTime &dt);
    static DateTime fromDate(const QDate &d, const QTime &t = QTime(0, 0));
    // "YYYY-MM-DD[ HH:MM:SS[.f...]]" with an optional trailing zone, which
    // is ignored (the text is already in the session's zone).
    static std::optional<DateTime> fromIso(std::string_view texto);
    static DateTime now();

    QDate date() const;
    QTime time() const;                 // to the millisecond
    qint64 microssegundosDoDia() const; // 0 .. 86'399'999'999
    QDateTime toQDateTime() const;
    // "YYYY-MM-DD HH:MM:SS.ffffff": the form sent to the database.
    QString toIso() const;
    std::string toIsoStd() const;
    // The short date in effect, and " hh:nn:ss" when there is a time part.
    QString toString() const;
    QString toDateString() const;

    friend bool operator==(DateTime a, DateTime b) { return a.dias == b.dias; }
};

// Formats a date with a pattern of the classic kind ("dd/mm/yyyy": d, dd,
// m, mm, yy, yyyy and literal characters).
QString FormatarData(const QDate &d, const QString &pattern);

} // namespace zelta
