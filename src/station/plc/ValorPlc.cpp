/*
 * Converts an OPC item's value into text or into one character code. TextoValorPlc renders
 * integers, reals and text as strings, while CodigoCaracterePlc accepts only whole numbers and
 * passes each through codigoValido's range and surrogate checks.
 */
#include "station/plc/ValorPlc.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zelta::estacao {

namespace {

// The range is checked before the cast, so converting to char32_t cannot overflow.
std::optional<char32_t> codigoValido(long double n) {
    if (n < 1 || n > 0x10FFFF) return std::nullopt;
    auto c = char32_t(n);
    if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt; // half of a pair is no character
    return c;
}

QString textoDe(const OpcVariant &v) {
    // The text ends at its first NUL or after OPC_TEXT_SIZE bytes, whichever comes first.
    return QString::fromUtf8(v.text, qsizetype(strnlen(v.text, OPC_TEXT_SIZE)));
}

} // namespace

QString TextoValorPlc(const OpcVariant &v) {
    switch (v.type) {
    case OPC_INTEGER:
        return QString::number(qlonglong(v.integer));
    case OPC_FLOAT: {
        // Fixed notation, shortest digits that read back the same: 1.0 is
        // "1", 1e20 is all its digits (never "1e+20").
        char buf[400];
        // Fixed format without a precision gives the shortest digits that read back the same. If
        // the buffer is too small, QString::number is used instead.
        auto r = std::to_chars(buf, buf + sizeof buf, v.real, std::chars_format::fixed);
        if (r.ec != std::errc()) return QString::number(v.real);
        return QString::fromLatin1(buf, r.ptr - buf);
    }
    case OPC_TEXT:
        return textoDe(v);
    default:
        return {};
    }
}

std::optional<char32_t> CodigoCaracterePlc(const OpcVariant &v) {
    switch (v.type) {
    case OPC_INTEGER:
        return codigoValido(v.integer);
    case OPC_FLOAT:
        if (!std::isfinite(v.real) || std::trunc(v.real) != v.real) return std::nullopt;
        return codigoValido(v.real);
    case OPC_TEXT: {
        const char *p = v.text;
        const char *fim = v.text + strnlen(v.text, OPC_TEXT_SIZE);
        bool negativo = false;
        // Example: "-65" sets negativo and n to 65, and codigoValido then rejects -65; a lone "+"
        // fails at the next check.
        if (p < fim && (*p == '+' || *p == '-')) negativo = *p++ == '-';
        if (p == fim) return std::nullopt;
        long long n = 0;
        for (; p < fim; ++p) {
            if (*p < '0' || *p > '9') return std::nullopt;
            n = n * 10 + (*p - '0');
            if (n > 0x10FFFF) return std::nullopt; // stop before it can overflow
        }
        return codigoValido(negativo ? -n : n);
    }
    default:
        return std::nullopt;
    }
}

} // namespace zelta::estacao
