// OPC UA binary encoding: the built-in types the client sends and receives.
// Decoding never trusts a length: every read is bounds-checked and throws
// DecodeError, so a malformed message costs an error, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelta::opc {

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Built-in type ids (also the DataType node ids of namespace 0 for 1..25).
enum BuiltinType : uint8_t {
    kNull = 0, kBoolean = 1, kSByte = 2, kByte = 3, kInt16 = 4, kUInt16 = 5,
    kInt32 = 6, kUInt32 = 7, kInt64 = 8, kUInt64 = 9, kFloat = 10, kDouble = 11,
    kString = 12, kDateTime = 13, kGuid = 14, kByteString = 15, kXmlElement = 16,
    kNodeId = 17, kExpandedNodeId = 18, kStatusCode = 19, kQualifiedName = 20,
    kLocalizedText = 21, kExtensionObject = 22, kDataValue = 23, kVariant = 24,
    kDiagnosticInfo = 25,
};

struct NodeId {
    enum class Kind : uint8_t { Numeric, String, Guid, Opaque };
    uint16_t ns = 0;
    Kind kind = Kind::Numeric;
    uint32_t numeric = 0;
    std::string bytes;  // string id, 16 guid bytes or opaque bytes

    static NodeId num(uint32_t id, uint16_t ns = 0) { NodeId n; n.ns = ns; n.numeric = id; return n; }
    bool isNull() const { return ns == 0 && kind == Kind::Numeric && numeric == 0; }
    bool operator==(const NodeId&) const = default;
    // Standard text form: "ns=1;s=Name", "i=2258", "ns=2;g=...", "ns=3;b=base64".
    static std::optional<NodeId> parse(std::string_view text);
    std::string toString() const;
};

// A decoded scalar value. Of an array only the first element is kept (with
// the length), enough for a one-element slice read through an index range;
// structures are recognised but not kept.
struct Value {
    uint8_t type = kNull;
    bool array = false;
    uint32_t length = 0;  // elements of an array
    int64_t i = 0;    // signed integers, Boolean, DateTime
    uint64_t u = 0;   // unsigned integers, StatusCode
    double d = 0;     // Float, Double
    std::string s;    // String, ByteString, XmlElement, texts of ids and names
};

struct DataValue {
    bool hasValue = false;
    Value value;
    uint32_t status = 0;
    int64_t sourceTime = 0;
    int64_t serverTime = 0;
    uint16_t sourcePico = 0;
    uint16_t serverPico = 0;
};

// 100 ns ticks since 1601-01-01 UTC, the encoding of DateTime.
int64_t nowDateTime();

class Writer {
public:
    std::vector<uint8_t> buf;

    void u8(uint8_t v) { buf.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v);
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    void boolean(bool v) { u8(v ? 1 : 0); }
    void string(std::string_view s);
    void nullString() { i32(-1); }
    void nodeId(const NodeId& n);
    // A scalar, or (array set) a one-element array of v's value.
    void variant(const Value& v);
    void scalar(const Value& v);  // the value alone, no encoding byte
    void raw(const void* p, size_t n);
    void patchU32(size_t at, uint32_t v);
    size_t size() const { return buf.size(); }
};

class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    explicit Reader(const std::vector<uint8_t>& b) : p_(b.data()), n_(b.size()) {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32();
    double f64();
    bool boolean() { return u8() != 0; }
    std::string string();  // null reads as empty
    void skipString();
    NodeId nodeId();
    NodeId expandedNodeId();
    std::string localizedText();  // keeps the text, drops the locale
    std::string qualifiedName();
    // Type id and body of an ExtensionObject (body empty when absent).
    NodeId extensionObject(std::vector<uint8_t>* body);
    Value variant();
    DataValue dataValue();
    void diagnosticInfo();
    void diagnosticInfos();  // array of them
    // Array length: -1 (null) reads as 0; a count the remaining bytes cannot
    // hold (each element needs at least minElement bytes) is rejected.
    uint32_t arrayLength(size_t minElement = 1);
    void skip(size_t n);

    size_t remaining() const { return n_ - pos_; }
    size_t position() const { return pos_; }
    const uint8_t* cursor() const { return p_ + pos_; }

private:
    void need(size_t n) const;
    NodeId nodeIdBody(uint8_t enc);
    struct Depth;
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace zelta::opc
