/*
 * Converts values between the server's built-in types and the caller's OpcVariant (empty, integer,
 * float or bounded text), and picks the built-in type a write should target. toVariant maps a
 * scalar Value into a variant, and fromVariant coerces a variant into a target type with range
 * checks and text parsing. builtinTypeOf chooses that target from a node's data type or, failing
 * that, from its current value. Text parsing accepts surrounding blanks, a leading plus and a
 * decimal comma.
 */
#include "OpcValue.h"

#include "UaMessages.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace zelta::opc {

namespace {

// Only spaces and tabs are stripped, so text with other whitespace fails to parse.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool parseInt(std::string_view s, int64_t& out) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Requiring p at the end rejects trailing text, so "12abc" is not read as 12; "1e3" stops at
    // 'e' and falls through to the double parse.
    if (!s.empty() && ec == std::errc() && p == s.data() + s.size()) return true;
    // "1.0" and "1e3" are whole numbers too.
    double d;
    auto [q, ec2] = std::from_chars(s.data(), s.data() + s.size(), d);
    // The double must be whole and within ±9.2e18 so the cast stays inside int64_t: "1e3" gives
    // 1000, while "1.5" and "1e19" fail.
    if (s.empty() || ec2 != std::errc() || q != s.data() + s.size() || std::trunc(d) != d ||
        d < -9.2e18 || d > 9.2e18)
        return false;
    out = int64_t(d);
    return true;
}

bool parseDouble(std::string_view s, double& out) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // The station may format decimals with a comma.
    std::string t(s);
    for (char& c : t)
        if (c == ',') c = '.';
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return !t.empty() && ec == std::errc() && p == t.data() + t.size();
}

std::string numberText(double d) {
    char buf[64];
    // to_chars gives the shortest text that reads back to the same double, e.g. 0.1 becomes "0.1".
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return ec == std::errc() ? std::string(buf, p) : std::string();
}

struct Range {
    int64_t lo;
    int64_t hi;
};

bool intRange(uint8_t t, Range& r) {
    switch (t) {
    case kSByte: r = {-128, 127}; return true;
    case kByte: r = {0, 255}; return true;
    case kInt16: r = {-32768, 32767}; return true;
    case kUInt16: r = {0, 65535}; return true;
    case kInt32: r = {INT32_MIN, INT32_MAX}; return true;
    case kUInt32: r = {0, int64_t(UINT32_MAX)}; return true;
    case kInt64: r = {INT64_MIN, INT64_MAX}; return true;
    case kUInt64: r = {0, INT64_MAX}; return true;
    default: return false;
    }
}

}  // namespace

uint32_t toVariant(const Value& in, OpcVariant& v) {
    if (in.array) return status::BadTypeMismatch;
    OpcVariant out{};
    switch (in.type) {
    case kNull:
        out.type = OPC_EMPTY;
        break;
    // Boolean is carried in i, so true becomes the integer 1.
    case kBoolean: case kSByte: case kInt16: case kInt32: case kInt64:
        out.type = OPC_INTEGER;
        out.integer = in.i;
        break;
    case kByte: case kUInt16: case kUInt32: case kStatusCode:
        out.type = OPC_INTEGER;
        out.integer = int64_t(in.u);
        break;
    case kUInt64:
        // UInt64 values above INT64_MAX cannot fit the integer field and become floats with
        // rounding, e.g. 2^64-1 gives about 1.8446744073709552e19.
        if (in.u > uint64_t(INT64_MAX)) {
            out.type = OPC_FLOAT;
            out.real = double(in.u);
        } else {
            out.type = OPC_INTEGER;
            out.integer = int64_t(in.u);
        }
        break;
    case kFloat: case kDouble:
        out.type = OPC_FLOAT;
        out.real = in.d;
        break;
    case kDateTime:
        // Days since 1899-12-30, as the station keeps dates.
        out.type = OPC_FLOAT;
        out.real = fileTimeToDate(in.i);
        break;
    case kString: case kXmlElement: case kGuid: case kNodeId: case kExpandedNodeId:
    case kQualifiedName: case kLocalizedText: case kByteString:
        // The text needs room for a terminator and no embedded NUL, because fromVariant reads it
        // back with strnlen; out is zeroed, so the byte after the copy is already 0.
        if (in.s.size() >= OPC_TEXT_SIZE || std::memchr(in.s.data(), 0, in.s.size())) return status::BadEncodingLimitsExceeded;
        out.type = OPC_TEXT;
        std::memcpy(out.text, in.s.data(), in.s.size());
        break;
    default:
        return status::BadTypeMismatch;
    }
    // Integers also fill real, so a reader of either field sees the same number.
    if (out.type == OPC_INTEGER) out.real = double(out.integer);
    v = out;
    return status::Good;
}

uint32_t fromVariant(const OpcVariant& v, uint8_t target, Value& out) {
    out = Value{};
    // strnlen bounds the text even when the buffer holds no terminator.
    std::string_view text(v.text, strnlen(v.text, OPC_TEXT_SIZE));
    if (v.type != OPC_EMPTY && v.type != OPC_INTEGER && v.type != OPC_FLOAT && v.type != OPC_TEXT)
        return status::BadInvalidArgument;

    if (target == kNull) {
        // Abstract type (BaseDataType, Number...): keep the variant's kind.
        switch (v.type) {
        case OPC_EMPTY: return status::Good;
        case OPC_INTEGER: target = kInt64; break;
        case OPC_FLOAT: target = kDouble; break;
        default: target = kString; break;
        }
        // Integer 5 with an abstract target becomes Int32, while 5000000000 stays Int64.
        if (target == kInt64 && v.integer >= INT32_MIN && v.integer <= INT32_MAX) target = kInt32;
    }
    // An empty variant with an abstract target has already returned Good with an empty Value, so
    // only concrete targets get here.
    if (v.type == OPC_EMPTY) return status::BadTypeMismatch;
    out.type = target;

    Range range;
    if (intRange(target, range)) {
        int64_t n = 0;
        if (v.type == OPC_INTEGER) {
            n = v.integer;
        } else if (v.type == OPC_FLOAT) {
            // Float 3.0 becomes 3 and 3.5 is refused; the negated comparison also refuses NaN and
            // infinities.
            if (std::trunc(v.real) != v.real || !(std::fabs(v.real) < 9.2e18)) return status::BadTypeMismatch;
            n = int64_t(v.real);
        } else if (!parseInt(text, n)) {
            return status::BadTypeMismatch;
        }
        // Integer 300 into Byte, or -1 into UInt32, gives BadOutOfRange.
        if (n < range.lo || n > range.hi) return status::BadOutOfRange;
        if (target == kByte || target == kUInt16 || target == kUInt32 || target == kUInt64) out.u = uint64_t(n);
        else out.i = n;
        return status::Good;
    }
    switch (target) {
    case kBoolean: {
        if (v.type == OPC_INTEGER) {
            out.i = v.integer != 0;
        } else if (v.type == OPC_FLOAT) {
            out.i = v.real != 0;
        } else {
            // Text is matched without regard to case, and the numeric texts 0, 1 and -1 are
            // accepted; "2" is refused.
            std::string t(trim(text));
            for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
            int64_t n;
            if (t == "true" || t == "verdadeiro") out.i = 1;
            else if (t == "false" || t == "falso") out.i = 0;
            else if (parseInt(t, n) && (n == 0 || n == 1 || n == -1)) out.i = n != 0;
            else return status::BadTypeMismatch;
        }
        return status::Good;
    }
    case kFloat: case kDouble: {
        double d = 0;
        if (v.type == OPC_INTEGER) d = double(v.integer);
        else if (v.type == OPC_FLOAT) d = v.real;
        else if (!parseDouble(text, d)) return status::BadTypeMismatch;
        // Only finite values are range-checked, so 1e39 is refused for Float but infinity and NaN
        // pass.
        if (target == kFloat && std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            return status::BadOutOfRange;
        out.d = d;
        return status::Good;
    }
    case kString: case kLocalizedText:
        if (v.type == OPC_INTEGER) out.s = std::to_string(v.integer);
        else if (v.type == OPC_FLOAT) out.s = numberText(v.real);
        else out.s = std::string(text);
        return status::Good;
    case kByteString:
        // A ByteString is taken only from text, never from a number.
        if (v.type != OPC_TEXT) return status::BadTypeMismatch;
        out.s = std::string(text);
        return status::Good;
    default:
        return status::BadTypeMismatch;
    }
}

uint8_t builtinTypeOf(const NodeId& dataType, const Value& current) {
    // A namespace-0 numeric id inside the built-in range is itself the type code, except Variant,
    // which names no concrete type.
    if (dataType.ns == 0 && dataType.kind == NodeId::Kind::Numeric && dataType.numeric >= 1 &&
        dataType.numeric <= kDiagnosticInfo && dataType.numeric != kVariant)
        return uint8_t(dataType.numeric);
    // Enumerations are written as Int32.
    if (dataType.ns == 0 && dataType.kind == NodeId::Kind::Numeric && dataType.numeric == 29) return kInt32;
    // A subtype (Duration, UtcTime...) or abstract type: the value tells.
    if (!current.array && current.type != kNull) return current.type;
    return kNull;
}

}  // namespace zelta::opc
