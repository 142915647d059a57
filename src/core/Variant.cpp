#include "core/Variant.h"

#include "core/Erro.h"
#include "core/FormatSettings.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>

namespace zelta {
namespace {

// Declared noreturn so each to* method can end with this call after its switch, without a return.
[[noreturn]] void falhaConversao(const Variant &v, const char *destino) {
    throw Erro(QStringLiteral("Não foi possível converter o valor '%1' (%2) para %3")
                   .arg(v.toString(), QString::fromLatin1(nomeTipo(v.type())), QString::fromLatin1(destino)));
}

} // namespace

std::string numeroInvariante(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    // Shortest digits that read back to the same double, never in exponent
    // form ("1000000", not "1e+06"), so that keys compare as text too.
    char buf[400];
    // Without a precision, fixed to_chars gives the shortest round-trip digits: 1e6 gives 1000000,
    // 0.1 gives 0.1. The buffer of 400 holds the longest fixed forms, over 300 digits for the
    // largest doubles.
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

const char *nomeTipo(VariantType t) {
    switch (t) {
    case VariantType::Null: return "nulo";
    case VariantType::Int32: return "inteiro";
    case VariantType::Int64: return "inteiro 64 bits";
    case VariantType::Double: return "real";
    case VariantType::DateTime: return "data/hora";
    case VariantType::Text: return "texto";
    case VariantType::Blob: return "binário";
    case VariantType::Bool: return "lógico";
    }
    return "?";
}

double Variant::toDouble() const {
    switch (type()) {
    case VariantType::Null: return 0.0;
    case VariantType::Int32: return std::get<int32_t>(v_);
    case VariantType::Int64: return double(std::get<int64_t>(v_));
    case VariantType::Double: return std::get<double>(v_);
    case VariantType::DateTime: return std::get<DateTime>(v_).dias;
    case VariantType::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case VariantType::Text: {
        double d = 0;
        if (TryStrToFloat(std::get<QString>(v_), d)) return d;
        break;
    }
    case VariantType::Blob: break;
    }
    falhaConversao(*this, "real");
}

int64_t Variant::toInt64() const {
    switch (type()) {
    case VariantType::Null: return 0;
    case VariantType::Int32: return std::get<int32_t>(v_);
    case VariantType::Int64: return std::get<int64_t>(v_);
    case VariantType::Bool: return std::get<bool>(v_) ? 1 : 0;
    case VariantType::Double:
    case VariantType::DateTime: {
        // Rounds half to even, as the classic variant conversion does.
        const double d = std::nearbyint(toDouble());
        // 9.2e18 stays below the int64 limit of about 9.22e18, so the cast cannot overflow; larger
        // or non-finite values raise.
        if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18) return int64_t(d);
        break;
    }
    case VariantType::Text: {
        bool ok = false;
        // Whole-number text is read exactly first, keeping digits a double would lose above 2^53;
        // text with a fraction is then parsed and rounded like a double.
        const qint64 n = std::get<QString>(v_).trimmed().toLongLong(&ok);
        if (ok) return n;
        double d = 0;
        if (TryStrToFloat(std::get<QString>(v_), d) && std::isfinite(d) && std::fabs(d) <= 9.2e18)
            return int64_t(std::nearbyint(d));
        break;
    }
    case VariantType::Blob: break;
    }
    falhaConversao(*this, "inteiro");
}

int32_t Variant::toInt32() const {
    const int64_t n = toInt64();
    // Out-of-range values raise instead of wrapping: 3000000000 fails here.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        falhaConversao(*this, "inteiro");
    return int32_t(n);
}

DateTime Variant::toDateTime() const {
    switch (type()) {
    case VariantType::Null: return DateTime{};
    case VariantType::DateTime: return std::get<DateTime>(v_);
    case VariantType::Int32:
    case VariantType::Int64:
    case VariantType::Double: return DateTime{toDouble()};
    case VariantType::Text: {
        const QString s = std::get<QString>(v_).trimmed();
        // An ISO form wins over the format setting.
        if (auto iso = DateTime::fromIso(s.toStdString())) return *iso;
        // The short date format in effect, with an optional time.
        const QString fmt = formatSettings().shortDateFormat;
        // The setting writes months as mm and Qt as MM, so dd/mm/yyyy becomes dd/MM/yyyy.
        const QString qtFmt = QString(fmt).replace(QStringLiteral("mm"), QStringLiteral("MM"));
        const QStringList partes = s.split(u' ', Qt::SkipEmptyParts);
        if (!partes.isEmpty()) {
            const QDate d = QDate::fromString(partes.at(0), qtFmt);
            if (d.isValid()) {
                QTime t(0, 0);
                if (partes.size() > 1) {
                    t = QTime::fromString(partes.at(1), QStringLiteral("hh:mm:ss"));
                    // hh:mm:ss is tried before hh:mm; an unparsable time, or a third
                    // space-separated part, makes the text fail.
                    if (!t.isValid()) t = QTime::fromString(partes.at(1), QStringLiteral("hh:mm"));
                }
                if (t.isValid() && partes.size() <= 2) return DateTime::fromDate(d, t);
            }
        }
        break;
    }
    case VariantType::Blob:
    case VariantType::Bool: break;
    }
    falhaConversao(*this, "data/hora");
}

bool Variant::toBool() const {
    switch (type()) {
    case VariantType::Null: return false;
    case VariantType::Bool: return std::get<bool>(v_);
    case VariantType::Text: {
        const QString s = std::get<QString>(v_).trimmed().toLower();
        // Other text goes through toInt64: '1' gives true, '0' false, 'yes' raises.
        if (s == u"true" || s == u"t") return true;
        if (s == u"false" || s == u"f") return false;
        return toInt64() != 0;
    }
    default: return toDouble() != 0.0;
    }
}

QByteArray Variant::toBlob() const {
    switch (type()) {
    case VariantType::Null: return {};
    case VariantType::Blob: return std::get<QByteArray>(v_);
    // Text yields its UTF-8 bytes; numbers, date-times and booleans raise.
    case VariantType::Text: return std::get<QString>(v_).toUtf8();
    default: falhaConversao(*this, "binário");
    }
}

QString Variant::toString() const {
    switch (type()) {
    case VariantType::Null: return {};
    case VariantType::Int32: return QString::number(std::get<int32_t>(v_));
    case VariantType::Int64: return QString::number(std::get<int64_t>(v_));
    case VariantType::Double: return FloatToStr(std::get<double>(v_));
    case VariantType::DateTime: return std::get<DateTime>(v_).toString();
    case VariantType::Text: return std::get<QString>(v_);
    case VariantType::Blob: return QString::fromUtf8(std::get<QByteArray>(v_));
    // Capitalised here, lower case in toSqlText.
    case VariantType::Bool: return std::get<bool>(v_) ? QStringLiteral("True") : QStringLiteral("False");
    }
    return {};
}

QString Variant::toSqlText() const {
    switch (type()) {
    // Invariant digits, unlike toString's FloatToStr with the separator in effect.
    case VariantType::Double: return QString::fromLatin1(numeroInvariante(std::get<double>(v_)));
    case VariantType::DateTime: return std::get<DateTime>(v_).toIso();
    case VariantType::Bool: return std::get<bool>(v_) ? QStringLiteral("true") : QStringLiteral("false");
    default: return toString();
    }
}

} // namespace zelta
