// The codec without a server: node id text, value conversions, and what the
// decoder does with chunked, truncated and out-of-order input.
#include "OpcValue.h"
#include "UaMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace zelta::opc;

namespace {

// Each form must parse, print back to exactly the same text and survive a binary round trip; only
// texts already in printed form are listed, so the string comparison is exact.
TEST(NodeIdText, ParsesAndFormatsTheStandardForms) {
    for (const char* text : {"i=2258", "ns=1;s=Esteira.Dados[0]", "ns=2;i=70000", "ns=3;s=", "ns=1;s=a;b=c",
                             "ns=4;g=72962B91-FA75-4AE6-8D28-B404DC7DAF63", "ns=5;b=AQID"}) {
        // The result tests as false on failure and is dereferenced for the parsed node id.
        auto n = NodeId::parse(text);
        ASSERT_TRUE(n) << text;
        EXPECT_EQ(n->toString(), text);
        // Survives the binary encoding too.
        Writer w;
        // The writer appends to its buf; reading buf back must yield an equal node id and consume
        // every byte, so the encoded and decoded lengths agree.
        w.nodeId(*n);
        Reader r(w.buf);
        EXPECT_EQ(r.nodeId(), *n) << text;
        EXPECT_EQ(r.remaining(), 0u);
    }
    // 70000 is refused as a namespace index here, though accepted as a numeric identifier in
    // "ns=2;i=70000" above.
    for (const char* bad : {"", "Esteira.Dados", "ns=1", "ns=x;s=a", "ns=70000;s=a", "i=", "i=12a", "x=1",
                            "ns=1;g=not-a-guid", "ns=1;b=@@"})
        EXPECT_FALSE(NodeId::parse(bad)) << bad;
}

// snprintf cuts an over-long text to fit and always ends it with a terminator.
OpcVariant text(const char* s) {
    OpcVariant v{};
    v.type = OPC_TEXT;
    std::snprintf(v.text, sizeof v.text, "%s", s);
    return v;
}

// fromVariant returns 0 or a Bad status; on a Bad status the loop skips the value checks. The
// cases show that numbers ignore surrounding spaces while strings keep them, "1.0" is an integer
// but "1.5" is not, and "1,5" reads as 1.5 for a Double.
TEST(ValueConversion, WriteTextToTheNodeType) {
    struct Case {
        const char* in;
        uint8_t target;
        uint32_t status;
        int64_t i;
        double d;
        const char* s;
    };
    const Case cases[] = {
        {"1", kInt32, 0, 1, 0, ""},
        {" 0 ", kInt32, 0, 0, 0, ""},
        {"1.0", kInt16, 0, 1, 0, ""},
        {"-5", kSByte, 0, -5, 0, ""},
        {"1.5", kInt32, status::BadTypeMismatch, 0, 0, ""},
        {"A", kInt32, status::BadTypeMismatch, 0, 0, ""},
        {"", kInt32, status::BadTypeMismatch, 0, 0, ""},
        {"256", kByte, status::BadOutOfRange, 0, 0, ""},
        {"-1", kUInt32, status::BadOutOfRange, 0, 0, ""},
        {"true", kBoolean, 0, 1, 0, ""},
        {"0", kBoolean, 0, 0, 0, ""},
        {"2", kBoolean, status::BadTypeMismatch, 0, 0, ""},
        {"1,5", kDouble, 0, 0, 1.5, ""},
        {"x", kDouble, status::BadTypeMismatch, 0, 0, ""},
        {" 1", kString, 0, 0, 0, " 1"},
        {"1", kNull, 0, 0, 0, "1"},  // abstract type: a text stays a text
        {"1", kDateTime, status::BadTypeMismatch, 0, 0, ""},
    };
    for (const Case& c : cases) {
        Value v;
        uint32_t st = fromVariant(text(c.in), c.target, v);
        EXPECT_EQ(st, c.status) << "\"" << c.in << "\" to type " << int(c.target);
        if (st != 0) continue;
        // Writing to kNull yields a String, so the expected type is swapped for that one target.
        EXPECT_EQ(v.type, c.target == kNull ? kString : c.target);
        if (c.target == kDouble) EXPECT_DOUBLE_EQ(v.d, c.d);
        else if (c.target == kString || c.target == kNull) EXPECT_EQ(v.s, c.s);
        else if (c.target == kByte || c.target == kUInt32) EXPECT_EQ(int64_t(v.u), c.i);
        else EXPECT_EQ(v.i, c.i) << c.in;
    }
    // An integer variant is turned into text for a String node, and for kNull it takes Int32, its
    // own kind.
    OpcVariant n{};
    n.type = OPC_INTEGER;
    n.integer = 1;
    Value v;
    ASSERT_EQ(fromVariant(n, kString, v), 0u);
    EXPECT_EQ(v.s, "1");
    ASSERT_EQ(fromVariant(n, kNull, v), 0u);
    EXPECT_EQ(v.type, kInt32);
}

TEST(ValueConversion, ReadValuesIntoTheVariant) {
    OpcVariant out = text("unchanged");
    Value arr;
    arr.type = kInt32;
    arr.array = true;
    // Arrays and a text of OPC_TEXT_SIZE characters are both refused with a nonzero status.
    EXPECT_NE(toVariant(arr, out), 0u);
    Value longText;
    longText.type = kString;
    longText.s.assign(OPC_TEXT_SIZE, 'x');
    EXPECT_NE(toVariant(longText, out), 0u);
    EXPECT_STREQ(out.text, "unchanged");  // failures leave the variant alone

    Value b;
    b.type = kByte;
    b.u = 57;
    // Byte maps to OPC_INTEGER, Double to OPC_FLOAT and a default Value to OPC_EMPTY.
    ASSERT_EQ(toVariant(b, out), 0u);
    EXPECT_EQ(out.type, OPC_INTEGER);
    EXPECT_EQ(out.integer, 57);
    Value d;
    d.type = kDouble;
    d.d = 1.0;
    ASSERT_EQ(toVariant(d, out), 0u);
    EXPECT_EQ(out.type, OPC_FLOAT);
    ASSERT_EQ(toVariant(Value{}, out), 0u);
    EXPECT_EQ(out.type, OPC_EMPTY);
}

// An element read or written through an index range travels as a
// one-element array; a whole array keeps its length and first element.
TEST(ValueEncoding, ArraysCarryTheirLengthAndFirstElement) {
    Value one;
    one.type = kInt32;
    one.i = 65;
    one.array = true;
    Writer w;
    w.variant(one);
    // Type byte with the array flag 0x80, then the length 1 and the element 65, both as
    // little-endian Int32.
    const uint8_t expect[] = {kInt32 | 0x80, 1, 0, 0, 0, 65, 0, 0, 0};
    EXPECT_EQ(w.buf, std::vector<uint8_t>(expect, expect + sizeof expect));
    Reader r(w.buf);
    Value back = r.variant();
    // Decoding restores the array flag, the length and the element.
    EXPECT_TRUE(back.array);
    EXPECT_EQ(back.length, 1u);
    EXPECT_EQ(back.i, 65);

    // Built by hand: three strings after the array flag and a count of 3; only the first is kept,
    // but remaining() of 0 shows all three were consumed.
    Writer three;
    three.u8(kString | 0x80);
    three.i32(3);
    for (const char* t : {"a", "b", "c"}) three.string(t);
    Reader r3(three.buf);
    Value arr = r3.variant();
    EXPECT_TRUE(arr.array);
    EXPECT_EQ(arr.length, 3u);
    EXPECT_EQ(arr.s, "a");
    EXPECT_EQ(r3.remaining(), 0u);
}

TEST(ValueEncoding, IndexRangeIsSentAsAString) {
    auto node = *NodeId::parse("ns=1;s=Esteira.Dados");
    auto withRange = encodeRead(RequestHeader{}, {{node, attr::Value, "7"}});
    auto without = encodeRead(RequestHeader{}, {{node, attr::Value, {}}});
    // The null string (length -1) becomes length 1 and the text "7".
    ASSERT_EQ(withRange.size(), without.size() + 1);
    // Searched for anywhere in the request, so the check does not depend on where the range sits.
    const uint8_t range[] = {1, 0, 0, 0, '7'};
    EXPECT_NE(std::search(withRange.begin(), withRange.end(), range, range + sizeof range), withRange.end());
}

// A ReadResponse with one Int32 value, as a server would send it.
std::vector<uint8_t> readResponseBody(int32_t value) {
    Writer w;
    w.nodeId(NodeId::num(type::ReadResponse));
    w.i64(nowDateTime());
    w.u32(7);   // request handle
    w.u32(0);   // service result
    w.u8(0);    // diagnostics
    w.i32(-1);  // string table
    // An empty additional header: null type id and no body.
    w.nodeId(NodeId{});
    w.u8(0);
    // One DataValue in the results array.
    w.i32(1);
    w.u8(0x01 | 0x04 | 0x08 | 0x10 | 0x20);  // value, both timestamps, both picoseconds
    Value v;
    v.type = kInt32;
    v.i = value;
    w.variant(v);
    w.i64(nowDateTime());
    // Picosecond values 1 and 2 let the test tell the source and server timestamps apart.
    w.u16(1);
    w.i64(nowDateTime());
    w.u16(2);
    w.i32(-1);  // diagnostic infos
    return std::move(w.buf);
}

TEST(MessageDecoding, ReassemblesChunksAndRejectsBrokenStreams) {
    ChannelState server{5, 1, 100};
    auto body = readResponseBody(49);
    auto chunks = frameMessage("MSG", server, 42, body, 24 + 16);  // 16 body bytes per chunk
    ASSERT_GT(chunks.size(), 3u);

    MessageAssembler a;
    // The chunks below are framed on channel 5, so they pass this check.
    a.expectChannel(5);
    // Each chunk but the last returns nothing; only the final one completes the message, carrying
    // request id 42.
    for (size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_FALSE(a.feed(chunks[i].data(), chunks[i].size()));
    auto m = a.feed(chunks.back().data(), chunks.back().size());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->requestId, 42u);
    Response r = decodeResponse(m->body.data(), m->body.size());
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_EQ(r.values[0].value.i, 49);
    EXPECT_EQ(r.values[0].sourcePico, 1);
    EXPECT_EQ(r.values[0].serverPico, 2);

    // Every truncation of the body is an error, never a crash or a value.
    for (size_t n = 0; n < body.size(); ++n) EXPECT_THROW(decodeResponse(body.data(), n), DecodeError) << n;

    // A skipped sequence number, a foreign channel, an oversized message.
    MessageAssembler skip;
    ChannelState s2{5, 1, 1};
    auto c1 = frameMessage("MSG", s2, 1, body, 8192);
    // The increment leaves a gap between the sequence numbers of c1 and c2, so the second chunk
    // must be refused.
    s2.nextSequence++;
    auto c2 = frameMessage("MSG", s2, 2, body, 8192);
    EXPECT_TRUE(skip.feed(c1[0].data(), c1[0].size()));
    EXPECT_THROW(skip.feed(c2[0].data(), c2[0].size()), DecodeError);

    MessageAssembler other;
    other.expectChannel(6);
    // The same chunk from channel 5 is refused by an assembler expecting channel 6.
    EXPECT_THROW(other.feed(c1[0].data(), c1[0].size()), DecodeError);

    // A limit of 32 is smaller than the whole body, so feeding the chunks throws before the
    // message is complete.
    MessageAssembler small(32);
    ChannelState s3{5, 1, 1};
    auto big = frameMessage("MSG", s3, 3, body, 24 + 16);
    EXPECT_THROW(
        {
            for (auto& c : big) small.feed(c.data(), c.size());
        },
        DecodeError);
}

TEST(MessageDecoding, ChunkHeaderIsCheckedBeforeAnyBodyIsRead) {
    // Three type letters, a final flag and a little-endian UInt32 size; here the size is 24.
    const uint8_t ok[] = {'M', 'S', 'G', 'F', 24, 0, 0, 0};
    EXPECT_EQ(parseChunkHeader(ok, 65536).size, 24u);
    // A size with top byte 0x7F is far above the 65536 limit.
    const uint8_t huge[] = {'M', 'S', 'G', 'F', 0, 0, 0, 0x7F};
    EXPECT_THROW(parseChunkHeader(huge, 65536), DecodeError);
    // A size of 4 is smaller than the eight header bytes themselves.
    const uint8_t tiny[] = {'M', 'S', 'G', 'F', 4, 0, 0, 0};
    EXPECT_THROW(parseChunkHeader(tiny, 65536), DecodeError);
    // 'X' is no chunk flag; the next case has no message type at all.
    const uint8_t kind[] = {'M', 'S', 'G', 'X', 24, 0, 0, 0};
    EXPECT_THROW(parseChunkHeader(kind, 65536), DecodeError);
    const uint8_t type[] = {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T'};
    EXPECT_THROW(parseChunkHeader(type, 65536), DecodeError);
}

TEST(MessageDecoding, NestingAndHugeCountsAreBounded) {
    // Variant arrays of variants nested far deeper than any real message.
    std::vector<uint8_t> deep;
    // Each level is a Variant array of length 1 whose element is again such an array, 10000 levels
    // in all; the decoder must throw instead of recursing that deep.
    for (int i = 0; i < 10000; ++i) {
        deep.push_back(0x80 | kVariant);
        deep.insert(deep.end(), {1, 0, 0, 0});
    }
    Reader r(deep);
    EXPECT_THROW(r.variant(), DecodeError);
    // An array that claims two billion strings in a few bytes.
    const uint8_t claim[] = {0x80 | kString, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0};
    Reader r2(claim, sizeof claim);
    EXPECT_THROW(r2.variant(), DecodeError);
}

}  // namespace
