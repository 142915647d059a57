#pragma once
// The variant value that crosses the module: null, whole numbers, floating
// point, date-time, text, blob and boolean (booleans exist so that a routine
// can refuse them, as the value-list table does).
#include "core/DateTime.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <variant>

namespace zelta {

enum class VariantType { Null, Int32, Int64, Double, DateTime, Text, Blob, Bool };

class Variant {
public:
    Variant() = default;
    Variant(int32_t v) : v_(v) {}
    Variant(int64_t v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(DateTime v) : v_(v) {}
    Variant(const QString &v) : v_(v) {}
    Variant(const char *utf8) : v_(QString::fromUtf8(utf8)) {}
    Variant(const QByteArray &blob) : v_(blob) {}
    Variant(bool v) : v_(v) {}

    VariantType type() const { return static_cast<VariantType>(v_.index()); }
    bool isNull() const { return type() == VariantType::Null; }

    // Conversions follow the classic variant rules: null becomes 0 / empty;
    // text is parsed with the decimal separator in effect. A value that
    // cannot be converted raises zelta::Erro.
    double toDouble() const;
    int64_t toInt64() const;
    int32_t toInt32() const;
    DateTime toDateTime() const;
    bool toBool() const;
    QByteArray toBlob() const;
    // Display text: numbers with the decimal separator in effect, dates in
    // the short date format. Null is empty text.
    QString toString() const;
    // Text with invariant number and ISO date forms, as bound into SQL.
    QString toSqlText() const;

    friend bool operator==(const Variant &a, const Variant &b) { return a.v_ == b.v_; }

private:
    std::variant<std::monostate, int32_t, int64_t, double, DateTime, QString, QByteArray, bool> v_;
};

const char *nomeTipo(VariantType t);

// A double as the database reads it: "1234.5", "1000000", "NaN".
std::string numeroInvariante(double d);

} // namespace zelta
