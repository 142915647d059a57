/*
 * Implements the OPC UA binary wire format and the text form of NodeId. Writer appends
 * little-endian primitives, NodeIds and single variants to a growing byte buffer. Reader walks a
 * fixed buffer with a cursor and calls need() before every read, so a short message throws
 * DecodeError instead of reading past the end. Nested decoders (variant, dataValue,
 * diagnosticInfo) each hold a Depth guard that counts recursion on the Reader and throws past
 * kMaxDepth. Guid and NodeId values read inside a variant become their text form, so Value only
 * needs a string field for them.
 */
#include "UaBinary.h"

#include <charconv>
#include <chrono>
#include <cstring>

namespace zelta::opc {

namespace {

// Nested values (variants in variants, diagnostic chains) are bounded so a
// hostile message cannot exhaust the stack.
constexpr int kMaxDepth = 16;
// Ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

// The standard base64 alphabet: the index of a character is its 6-bit value, and both base64Encode
// and base64Decode rely on that.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes three bytes at a time into four characters. A tail of one byte gives two characters plus
// "==", and a tail of two gives three plus "=". Example: "M" is 0x4D, so v is 0x4D0000, the
// indices are 19 and 16, and the result is "TQ==".
std::string base64Encode(std::string_view in) {
    std::string out;
    size_t i = 0;
    // The condition i + 2 < size keeps the loop to whole groups of three, leaving 0, 1 or 2 bytes
    // for the tail branches below.
    while (i + 2 < in.size()) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += kB64[v >> 18]; out += kB64[(v >> 12) & 63]; out += kB64[(v >> 6) & 63]; out += kB64[v & 63];
        i += 3;
    }
    if (i + 1 == in.size()) {
        uint32_t v = uint8_t(in[i]) << 16;
        out += kB64[v >> 18]; out += kB64[(v >> 12) & 63]; out += "==";
    } else if (i + 2 == in.size()) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += kB64[v >> 18]; out += kB64[(v >> 12) & 63]; out += kB64[(v >> 6) & 63]; out += '=';
    }
    return out;
}

// Accumulates 6 bits per character and emits a byte whenever 8 or more are pending; bits left over
// at the end are dropped. Stops at the first '=', so padding and anything after it are ignored,
// and missing padding is accepted. An empty input gives an empty string.
std::optional<std::string> base64Decode(std::string_view in) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') break;
        const char* at = std::strchr(kB64, c);
        // strchr would match the terminating NUL of kB64 when c is 0, so that case is rejected
        // together with characters outside the alphabet.
        if (c == 0 || at == nullptr) return std::nullopt;
        acc = (acc << 6) | uint32_t(at - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Only the 8 bits just above the remaining count form the byte. Older bits still
            // sitting higher in acc are masked off here and eventually shift out of the 32-bit
            // value.
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Returns the value of one hex digit in either case, or -1 so the caller can reject the text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Guid text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" to its 16 wire bytes
// (Data1..Data3 little-endian, Data4 as written).
std::optional<std::string> guidFromText(std::string_view t) {
    // Requires exactly 36 characters with hyphens at 8, 13, 18 and 23, which is the 8-4-4-4-12
    // layout.
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return std::nullopt;
    std::string hex;
    for (char c : t)
        if (c != '-') hex += c;
    uint8_t b[16];
    for (int i = 0; i < 16; ++i) {
        int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        b[i] = uint8_t(hi * 16 + lo);
    }
    std::string out(16, '\0');
    // The first three groups (4, 2 and 2 bytes) are reversed into little-endian order, and the
    // last 8 bytes keep text order. Example: text starting "01020304-0506-0708" goes on the wire
    // as 04 03 02 01 06 05 08 07.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) out[i] = char(b[order[i]]);
    return out;
}

// Inverse of guidFromText using the same swap table, which is its own inverse. Emits uppercase hex
// with a hyphen before bytes 4, 6, 8 and 10. w must hold at least 16 bytes.
std::string guidToText(const std::string& w) {
    static const char hx[] = "0123456789ABCDEF";
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        uint8_t v = uint8_t(w[order[i]]);
        out += hx[v >> 4];
        out += hx[v & 15];
    }
    return out;
}

}  // namespace

// Takes the system clock time since the Unix epoch in nanoseconds, divides it into 100 ns ticks,
// then adds kUnixEpochTicks to move it to the 1601 epoch used by DateTime.
int64_t nowDateTime() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch()).count();
    return ns / 100 + kUnixEpochTicks;
}

// --- NodeId text form -------------------------------------------------------

std::optional<NodeId> NodeId::parse(std::string_view t) {
    // n starts in namespace 0, so text without an "ns=" prefix names namespace 0.
    NodeId n;
    if (t.substr(0, 3) == "ns=") {
        size_t semi = t.find(';');
        if (semi == std::string_view::npos) return std::nullopt;
        unsigned ns = 0;
        // from_chars must consume everything up to the ';' and the value must fit 16 bits.
        // "ns=;i=1", "ns=1x;i=1" and "ns=70000;i=1" all fail.
        auto [p, ec] = std::from_chars(t.data() + 3, t.data() + semi, ns);
        if (ec != std::errc() || p != t.data() + semi || ns > 0xFFFF) return std::nullopt;
        n.ns = uint16_t(ns);
        t.remove_prefix(semi + 1);
    }
    // After the optional prefix, the text must be a one-letter type tag followed by '='.
    if (t.size() < 2 || t[1] != '=') return std::nullopt;
    std::string_view id = t.substr(2);
    switch (t[0]) {
    case 'i': {
        uint32_t v = 0;
        auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), v);
        // from_chars reports values beyond uint32 as an error, and the end-pointer check rejects
        // trailing text, so "i=12a" and "i=" both fail.
        if (id.empty() || ec != std::errc() || p != id.data() + id.size()) return std::nullopt;
        n.kind = Kind::Numeric;
        n.numeric = v;
        return n;
    }
    // String ids take the rest of the text verbatim, including an empty name or further ';' and
    // '=' characters.
    case 's':
        n.kind = Kind::String;
        n.bytes = std::string(id);
        return n;
    case 'g': {
        auto g = guidFromText(id);
        if (!g) return std::nullopt;
        n.kind = Kind::Guid;
        n.bytes = *g;
        return n;
    }
    case 'b': {
        auto b = base64Decode(id);
        if (!b) return std::nullopt;
        n.kind = Kind::Opaque;
        n.bytes = *b;
        return n;
    }
    default:
        return std::nullopt;
    }
}

// Produces the form parse accepts. Namespace 0 omits the prefix, so NodeId::num(2258) prints as
// "i=2258".
std::string NodeId::toString() const {
    std::string out = ns ? "ns=" + std::to_string(ns) + ";" : "";
    switch (kind) {
    case Kind::Numeric: return out + "i=" + std::to_string(numeric);
    case Kind::String: return out + "s=" + bytes;
    case Kind::Guid: return out + "g=" + guidToText(bytes);
    case Kind::Opaque: return out + "b=" + base64Encode(bytes);
    }
    return out;
}

// --- Writer -------------------------------------------------------------------

void Writer::u16(uint16_t v) {
    // Little-endian, low byte first, as for every multi-byte integer in this encoding.
    buf.push_back(uint8_t(v));
    buf.push_back(uint8_t(v >> 8));
}

void Writer::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) buf.push_back(uint8_t(v >> (8 * i)));
}

void Writer::u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) buf.push_back(uint8_t(v >> (8 * i)));
}

// Floats travel as their IEEE bit pattern; memcpy copies the bits without a type-punning cast.
void Writer::f32(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    u32(b);
}

void Writer::f64(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    u64(b);
}

// A string is an Int32 byte count followed by the raw bytes with no terminator. The null string
// (-1) is written by nullString instead.
void Writer::string(std::string_view s) {
    i32(int32_t(s.size()));
    raw(s.data(), s.size());
}

void Writer::raw(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    buf.insert(buf.end(), b, b + n);
}

// Overwrites four bytes already in buf, for a field whose value is only known after later bytes
// are written. at + 4 must not exceed size().
void Writer::patchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) buf[at + i] = uint8_t(v >> (8 * i));
}

// Numeric ids take the shortest form: two-byte (0x00) when the namespace is 0 and the id fits a
// byte, four-byte (0x01) when the namespace fits a byte and the id fits 16 bits, otherwise full
// (0x02). Example: ns=2;i=300 uses 0x01 and is written as 01 02 2C 01.
void Writer::nodeId(const NodeId& n) {
    switch (n.kind) {
    case NodeId::Kind::Numeric:
        if (n.ns == 0 && n.numeric <= 0xFF) {
            u8(0x00);
            u8(uint8_t(n.numeric));
        } else if (n.ns <= 0xFF && n.numeric <= 0xFFFF) {
            u8(0x01);
            u8(uint8_t(n.ns));
            u16(uint16_t(n.numeric));
        } else {
            u8(0x02);
            u16(n.ns);
            u32(n.numeric);
        }
        return;
    case NodeId::Kind::String:
        u8(0x03);
        u16(n.ns);
        string(n.bytes);
        return;
    case NodeId::Kind::Guid:
        u8(0x04);
        u16(n.ns);
        // The 16 Guid bytes are written as stored, already in wire order, so bytes must hold at
        // least 16 bytes.
        raw(n.bytes.data(), 16);
        return;
    case NodeId::Kind::Opaque:
        u8(0x05);
        u16(n.ns);
        string(n.bytes);
        return;
    }
}

// Bit 0x80 of the encoding byte marks an array. The array is always written with length 1 and the
// single scalar v holds, because Value carries no more than that.
void Writer::variant(const Value& v) {
    if (v.array) {
        // Only the one-element slice of a write through an index range.
        u8(uint8_t(v.type | 0x80));
        i32(1);
        Value elem = v;
        elem.array = false;
        scalar(elem);
        return;
    }
    u8(v.type);
    scalar(v);
}

// Writes only the value field chosen by type. Types with no case here throw invalid_argument, and
// callOn turns that into BadEncodingError when it is thrown while building a request.
void Writer::scalar(const Value& v) {
    switch (v.type) {
    case kNull: return;
    case kBoolean: boolean(v.i != 0); return;
    case kSByte: u8(uint8_t(int8_t(v.i))); return;
    case kByte: u8(uint8_t(v.u)); return;
    case kInt16: u16(uint16_t(int16_t(v.i))); return;
    case kUInt16: u16(uint16_t(v.u)); return;
    case kInt32: i32(int32_t(v.i)); return;
    case kUInt32: u32(uint32_t(v.u)); return;
    case kInt64: i64(v.i); return;
    case kUInt64: u64(v.u); return;
    case kFloat: f32(float(v.d)); return;
    case kDouble: f64(v.d); return;
    case kString: case kByteString: case kXmlElement: string(v.s); return;
    case kDateTime: i64(v.i); return;
    case kLocalizedText:
        // LocalizedText mask 0x02 means text only, with no locale field.
        u8(0x02);
        string(v.s);
        return;
    default:
        throw std::invalid_argument("tipo sem codificação");
    }
}

// --- Reader -------------------------------------------------------------------

struct Reader::Depth {
    // The count goes up on construction and down in the destructor, so it is restored even when a
    // nested read throws.
    explicit Depth(Reader& r) : r_(r) {
        if (++r_.depth_ > kMaxDepth) throw DecodeError("aninhamento excessivo");
    }
    ~Depth() { --r_.depth_; }
    Reader& r_;
};

void Reader::need(size_t n) const {
    // pos_ never exceeds n_, so n_ - pos_ does not wrap. Comparing n against it avoids the
    // overflow that pos_ + n could hit for a huge forged length.
    if (n > n_ - pos_) throw DecodeError("mensagem truncada");
}

void Reader::skip(size_t n) {
    need(n);
    pos_ += n;
}

uint8_t Reader::u8() {
    need(1);
    return p_[pos_++];
}

uint16_t Reader::u16() {
    need(2);
    uint16_t v = uint16_t(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t Reader::u32() {
    need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
}

uint64_t Reader::u64() {
    need(8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(p_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return v;
}

float Reader::f32() {
    uint32_t b = u32();
    float v;
    std::memcpy(&v, &b, 4);
    return v;
}

double Reader::f64() {
    uint64_t b = u64();
    double v;
    std::memcpy(&v, &b, 8);
    return v;
}

// A negative length (the null string) reads as empty; any other length is checked against the
// remaining bytes before copying.
std::string Reader::string() {
    int32_t len = i32();
    if (len < 0) return {};
    need(size_t(len));
    std::string s(reinterpret_cast<const char*>(p_ + pos_), size_t(len));
    pos_ += size_t(len);
    return s;
}

void Reader::skipString() {
    int32_t len = i32();
    if (len > 0) skip(size_t(len));
}

// Rejects a count whose elements, each at least minElement bytes, could not fit in the bytes left,
// so a forged length cannot drive a long loop. Example: with 10 bytes left and minElement 4, a
// length of 3 fails because 3 > 10 / 4. minElement 0 turns the check off.
uint32_t Reader::arrayLength(size_t minElement) {
    int32_t len = i32();
    if (len < 0) return 0;
    if (minElement > 0 && size_t(len) > remaining() / minElement) throw DecodeError("tamanho de lista inválido");
    return uint32_t(len);
}

// enc selects the layouts written by Writer::nodeId; the two- and four-byte forms keep the default
// kind, Numeric.
NodeId Reader::nodeIdBody(uint8_t enc) {
    NodeId n;
    switch (enc) {
    case 0x00:
        n.numeric = u8();
        break;
    case 0x01:
        n.ns = u8();
        n.numeric = u16();
        break;
    case 0x02:
        n.ns = u16();
        n.numeric = u32();
        break;
    case 0x03:
        n.ns = u16();
        n.kind = NodeId::Kind::String;
        n.bytes = string();
        break;
    case 0x04:
        n.ns = u16();
        n.kind = NodeId::Kind::Guid;
        need(16);
        n.bytes.assign(reinterpret_cast<const char*>(p_ + pos_), 16);
        pos_ += 16;
        break;
    case 0x05:
        n.ns = u16();
        n.kind = NodeId::Kind::Opaque;
        n.bytes = string();
        break;
    default:
        throw DecodeError("NodeId com codificação inválida");
    }
    return n;
}

NodeId Reader::nodeId() {
    uint8_t enc = u8();
    // Only an ExpandedNodeId may carry the upper flags.
    if (enc & 0xC0) throw DecodeError("NodeId com marcas de ExpandedNodeId");
    return nodeIdBody(enc);
}

NodeId Reader::expandedNodeId() {
    uint8_t enc = u8();
    // The flags are masked off before the body is read. The URI and server index are consumed but
    // discarded, so the result holds only the local id.
    NodeId n = nodeIdBody(enc & 0x3F);
    if (enc & 0x80) skipString();  // namespace URI
    if (enc & 0x40) u32();         // server index
    return n;
}

std::string Reader::localizedText() {
    uint8_t mask = u8();
    // Bit 0x01 means a locale is present and bit 0x02 a text; the locale is skipped.
    if (mask & 0x01) skipString();
    return (mask & 0x02) ? string() : std::string();
}

std::string Reader::qualifiedName() {
    // The namespace index is read and dropped; only the name is kept.
    u16();
    return string();
}

// Encoding 0x00 means no body. 0x01 (binary) and 0x02 (XML) both carry a length-prefixed body,
// copied into body when the caller asks for it and skipped otherwise. A negative length counts as
// empty.
NodeId Reader::extensionObject(std::vector<uint8_t>* body) {
    NodeId type = nodeId();
    uint8_t enc = u8();
    if (enc == 0x00) {
        if (body) body->clear();
        return type;
    }
    if (enc != 0x01 && enc != 0x02) throw DecodeError("ExtensionObject com codificação inválida");
    int32_t len = i32();
    if (len < 0) len = 0;
    need(size_t(len));
    if (body) body->assign(p_ + pos_, p_ + pos_ + len);
    pos_ += size_t(len);
    return type;
}

// Each mask bit selects an optional field that is read and discarded. Bit 0x40 is an inner
// DiagnosticInfo read recursively under the Depth guard, so a chain deeper than kMaxDepth throws.
void Reader::diagnosticInfo() {
    Depth d(*this);
    uint8_t mask = u8();
    if (mask & 0x01) i32();
    if (mask & 0x02) i32();
    if (mask & 0x04) i32();
    if (mask & 0x08) i32();
    if (mask & 0x10) skipString();
    if (mask & 0x20) u32();
    if (mask & 0x40) diagnosticInfo();
}

void Reader::diagnosticInfos() {
    uint32_t n = arrayLength();
    for (uint32_t i = 0; i < n; ++i) diagnosticInfo();
}

namespace {

// Reads one element of a variant of built-in type t into v.
void readScalar(Reader& r, uint8_t t, Value& v) {
    // Types Value has no field for (structures, DataValue, nested Variant, DiagnosticInfo) are
    // still fully consumed so the cursor stays aligned, then dropped. Ids, names and Guids become
    // text in v.s.
    switch (t) {
    case kBoolean: v.i = r.boolean(); break;
    case kSByte: v.i = int8_t(r.u8()); break;
    case kByte: v.u = r.u8(); break;
    case kInt16: v.i = int16_t(r.u16()); break;
    case kUInt16: v.u = r.u16(); break;
    case kInt32: v.i = r.i32(); break;
    case kUInt32: v.u = r.u32(); break;
    case kInt64: v.i = r.i64(); break;
    case kUInt64: v.u = r.u64(); break;
    case kFloat: v.d = r.f32(); break;
    case kDouble: v.d = r.f64(); break;
    case kString: case kByteString: case kXmlElement: v.s = r.string(); break;
    case kDateTime: v.i = r.i64(); break;
    case kGuid: {
        std::string raw(16, '\0');
        for (auto& c : raw) c = char(r.u8());
        v.s = guidToText(raw);
        break;
    }
    case kNodeId: v.s = r.nodeId().toString(); break;
    case kExpandedNodeId: v.s = r.expandedNodeId().toString(); break;
    case kStatusCode: v.u = r.u32(); break;
    case kQualifiedName: v.s = r.qualifiedName(); break;
    case kLocalizedText: v.s = r.localizedText(); break;
    case kExtensionObject: r.extensionObject(nullptr); break;
    case kDataValue: r.dataValue(); break;
    case kVariant: r.variant(); break;
    case kDiagnosticInfo: r.diagnosticInfo(); break;
    default: throw DecodeError("Variant de tipo desconhecido");
    }
}

}  // namespace

// The low six bits of the encoding byte are the type; 0x80 marks an array and 0x40 array
// dimensions. Type numbers above kDiagnosticInfo are rejected before any value is read.
Value Reader::variant() {
    Depth d(*this);
    Value v;
    uint8_t enc = u8();
    uint8_t t = enc & 0x3F;
    if (t > kDiagnosticInfo) throw DecodeError("Variant de tipo desconhecido");
    v.type = t;
    if (enc & 0x80) {
        v.array = true;
        // Null elements take no bytes, so their count cannot be bounded by the remaining size; a
        // non-empty null array is rejected instead. Every other type needs at least one byte per
        // element.
        uint32_t n = arrayLength(t == kNull ? 0 : 1);
        if (t == kNull && n > 0) throw DecodeError("lista de Variant nulo");
        v.length = n;
        for (uint32_t i = 0; i < n; ++i) {
            Value elem;
            // Every element is read so the cursor ends after the array, but only the first lands
            // in v; the rest go into a scratch Value.
            readScalar(*this, t, i == 0 ? v : elem);
        }
        if (enc & 0x40) {
            // Each dimension is an Int32, hence the minimum of 4 bytes per entry; the dimensions
            // are read and dropped.
            uint32_t dims = arrayLength(4);
            for (uint32_t i = 0; i < dims; ++i) i32();
        }
    } else {
        // A dimensions flag without the array flag is malformed.
        if (enc & 0x40) throw DecodeError("dimensões sem lista");
        if (t != kNull) readScalar(*this, t, v);
    }
    return v;
}

DataValue Reader::dataValue() {
    Depth d(*this);
    DataValue dv;
    uint8_t mask = u8();
    // Bits 0x01 value, 0x02 status, 0x04 source time, 0x10 source picoseconds, 0x08 server time
    // and 0x20 server picoseconds; the two top bits are rejected.
    if (mask & 0xC0) throw DecodeError("DataValue com marcas inválidas");
    if (mask & 0x01) {
        dv.hasValue = true;
        dv.value = variant();
    }
    // Fields follow wire order, not bit order, which is why 0x10 (source picoseconds) is read
    // before 0x08 (server time).
    if (mask & 0x02) dv.status = u32();
    if (mask & 0x04) dv.sourceTime = i64();
    if (mask & 0x10) dv.sourcePico = u16();
    if (mask & 0x08) dv.serverTime = i64();
    if (mask & 0x20) dv.serverPico = u16();
    return dv;
}

}  // namespace zelta::opc
