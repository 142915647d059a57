/*
 * Encodes the OPC UA binary requests the client sends and decodes the responses it accepts,
 * together with the transport pieces: Hello, Acknowledge and Error messages, chunk headers,
 * splitting an outgoing body into secure-channel chunks, and reassembling incoming chunks. Every
 * request body starts with begin(), which writes the request's type id and header, and each
 * encoder then appends its own fields in wire order. decodeResponse reads the common response
 * header, then the fields of the response types it knows, and throws DecodeError on any other
 * type. frameMessage advances the sequence counter in the caller's ChannelState, while
 * MessageAssembler keeps the last incoming sequence number and the partly received messages
 * between calls to feed().
 */
#include "UaMessages.h"

#include <cstring>

namespace zelta::opc {

namespace status {
// The low 16 bits are masked off, so a code carrying extra low-order bits, such as 0x800D0001, is
// looked up as 0x800D0000 and yields BadServerNotConnected. Codes not listed give nullptr, so
// callers must check before printing.
const char* name(uint32_t s) {
    switch (s & 0xFFFF0000u) {
    case Good: return "Good";
    case UncertainLastUsableValue: return "UncertainLastUsableValue";
    case BadUnexpectedError: return "BadUnexpectedError";
    case BadInternalError: return "BadInternalError";
    case BadOutOfMemory: return "BadOutOfMemory";
    case BadCommunicationError: return "BadCommunicationError";
    case BadEncodingError: return "BadEncodingError";
    case BadDecodingError: return "BadDecodingError";
    case BadEncodingLimitsExceeded: return "BadEncodingLimitsExceeded";
    case BadTimeout: return "BadTimeout";
    case BadServiceUnsupported: return "BadServiceUnsupported";
    case 0x800C0000: return "BadShutdown";
    case 0x800D0000: return "BadServerNotConnected";
    case 0x800E0000: return "BadServerHalted";
    case BadNothingToDo: return "BadNothingToDo";
    case BadTooManyOperations: return "BadTooManyOperations";
    case 0x801F0000: return "BadUserAccessDenied";
    case BadIdentityTokenInvalid: return "BadIdentityTokenInvalid";
    case BadSecureChannelIdInvalid: return "BadSecureChannelIdInvalid";
    case BadSessionIdInvalid: return "BadSessionIdInvalid";
    case BadSessionClosed: return "BadSessionClosed";
    case BadSessionNotActivated: return "BadSessionNotActivated";
    case 0x80320000: return "BadWaitingForInitialData";
    case BadIndexRangeInvalid: return "BadIndexRangeInvalid";
    case BadIndexRangeNoData: return "BadIndexRangeNoData";
    case BadNodeIdInvalid: return "BadNodeIdInvalid";
    case BadNodeIdUnknown: return "BadNodeIdUnknown";
    case 0x80350000: return "BadAttributeIdInvalid";
    case 0x803A0000: return "BadNotReadable";
    case 0x803B0000: return "BadNotWritable";
    case BadOutOfRange: return "BadOutOfRange";
    case BadTypeMismatch: return "BadTypeMismatch";
    case BadTooManyPublishRequests: return "BadTooManyPublishRequests";
    case BadNoSubscription: return "BadNoSubscription";
    case BadTcpMessageTypeInvalid: return "BadTcpMessageTypeInvalid";
    case BadTcpMessageTooLarge: return "BadTcpMessageTooLarge";
    case BadTcpEndpointUrlInvalid: return "BadTcpEndpointUrlInvalid";
    case BadSecureChannelClosed: return "BadSecureChannelClosed";
    case BadSequenceNumberInvalid: return "BadSequenceNumberInvalid";
    case BadNotConnected: return "BadNotConnected";
    case BadNoData: return "BadNoData";
    case BadInvalidArgument: return "BadInvalidArgument";
    case BadConnectionRejected: return "BadConnectionRejected";
    case BadConnectionClosed: return "BadConnectionClosed";
    case BadInvalidState: return "BadInvalidState";
    case BadRequestTooLarge: return "BadRequestTooLarge";
    case BadResponseTooLarge: return "BadResponseTooLarge";
    default: return nullptr;
    }
}
}  // namespace status

namespace {

constexpr const char* kPolicyNone = "http://opcfoundation.org/UA/SecurityPolicy#None";

// Writes the request's encoding NodeId, then the RequestHeader fields in wire order, and returns
// the Writer so the caller can append the body. The timestamp is taken at encoding time, not from
// the header.
Writer begin(uint32_t typeId, const RequestHeader& h) {
    Writer w;
    w.nodeId(NodeId::num(typeId));
    w.nodeId(h.authToken);
    w.i64(nowDateTime());
    w.u32(h.handle);
    w.u32(0);          // return diagnostics: none
    w.nullString();    // audit entry id
    w.u32(h.timeoutHint);
    // The additional header is an ExtensionObject with a null type id; the u8 that follows is its
    // encoding byte, 0 meaning no body.
    w.nodeId(NodeId{});  // additional header: empty ExtensionObject
    w.u8(0);
    return w;
}

// An empty indexRange is sent as a null string rather than an empty one. The trailing u16 and null
// string form a namespace-0 qualified name with no name.
void readValueId(Writer& w, const NodeId& node, uint32_t attribute, const std::string& indexRange) {
    w.nodeId(node);
    w.u32(attribute);
    if (indexRange.empty()) w.nullString();
    else w.string(indexRange);
    w.u16(0);        // data encoding: none
    w.nullString();
}

// SignatureData with both fields null: a null algorithm string and a byte string of length -1.
void signatureNone(Writer& w) {
    w.nullString();
    w.i32(-1);
}

// Reads every field and keeps none. Each field must be consumed so that the Reader stays aligned
// for the fields of the next endpoint.
void skipApplicationDescription(Reader& r) {
    r.skipString();  // application uri
    r.skipString();  // product uri
    r.localizedText();
    r.i32();         // application type
    r.skipString();  // gateway server uri
    r.skipString();  // discovery profile uri
    uint32_t n = r.arrayLength(4);
    for (uint32_t i = 0; i < n; ++i) r.skipString();
}

// Picks the anonymous policy id, preferring an endpoint without security.
void readEndpoints(Reader& r, Response& out) {
    // Every endpoint is read to its end, even after a match, because CreateSession fields follow
    // the endpoint array and must be read from the right position.
    uint32_t n = r.arrayLength();
    std::optional<std::string> any, none;
    for (uint32_t i = 0; i < n; ++i) {
        r.skipString();  // endpoint url
        skipApplicationDescription(r);
        r.skipString();  // server certificate
        int32_t mode = r.i32();
        r.skipString();  // security policy uri
        uint32_t tokens = r.arrayLength();
        for (uint32_t t = 0; t < tokens; ++t) {
            std::string policyId = r.string();
            int32_t tokenType = r.i32();
            r.skipString();
            r.skipString();
            r.skipString();
            // Token type 0 is the anonymous token. Mode 1 is security mode None, the same value
            // encodeOpenSecureChannel sends.
            if (tokenType == 0) {
                if (!any) any = policyId;
                if (mode == 1 && !none) none = policyId;
            }
        }
        r.skipString();  // transport profile
        r.u8();          // security level
    }
    // Example: endpoint A with mode 3 and anonymous policy "a", then endpoint B with mode 1 and
    // anonymous policy "b", gives "b". Without any mode-1 anonymous token the first anonymous
    // policy, "a", is used. With no anonymous token at all the result stays empty.
    out.anonymousPolicyId = none ? none : any;
}

void readStatusCodes(Reader& r, std::vector<uint32_t>& out) {
    uint32_t n = r.arrayLength(4);
    // The vector is resized to the decoded count, so whatever it held before is replaced.
    out.resize(n);
    for (auto& s : out) s = r.u32();
}

// Only namespace-0 numeric types are understood. Data changes are appended to out.changes, so
// several notifications in one Publish response accumulate in order.
void readNotification(Reader& r, Response& out) {
    std::vector<uint8_t> body;
    NodeId t = r.extensionObject(&body);
    if (t.ns != 0 || t.kind != NodeId::Kind::Numeric) return;  // unknown: ignored
    Reader b(body);
    if (t.numeric == type::DataChangeNotification) {
        uint32_t n = b.arrayLength(5);
        for (uint32_t i = 0; i < n; ++i) {
            ItemChange c;
            c.clientHandle = b.u32();
            c.value = b.dataValue();
            out.changes.push_back(std::move(c));
        }
        b.diagnosticInfos();
    } else if (t.numeric == type::StatusChangeNotification) {
        out.statusChange = b.u32();
        // A status change that carries Good is stored as BadUnexpectedError, so a received status
        // change is never recorded as 0.
        if (out.statusChange == 0) out.statusChange = status::BadUnexpectedError;
        b.diagnosticInfo();
    }
}

}  // namespace

// renew picks request type 1 (renew the token) instead of 0 (issue a new one). Security mode 1 is
// None, so no nonce is sent.
std::vector<uint8_t> encodeOpenSecureChannel(const RequestHeader& h, bool renew, uint32_t lifetimeMs) {
    Writer w = begin(type::OpenSecureChannelRequest, h);
    w.u32(0);             // client protocol version
    w.u32(renew ? 1 : 0); // request type: issue or renew
    w.u32(1);             // security mode None
    w.i32(-1);            // client nonce
    w.u32(lifetimeMs);
    return std::move(w.buf);
}

std::vector<uint8_t> encodeCloseSecureChannel(const RequestHeader& h) {
    return std::move(begin(type::CloseSecureChannelRequest, h).buf);
}

std::vector<uint8_t> encodeCreateSession(const RequestHeader& h, const std::string& endpointUrl,
                                         const std::string& sessionName, double timeoutMs) {
    Writer w = begin(type::CreateSessionRequest, h);
    // Client description.
    w.string("urn:zelta:estacao:opc");
    w.string("urn:zelta:estacao");
    // LocalizedText encoding mask 0x02: text only, no locale.
    w.u8(0x02);
    w.string("Zelta Estacao OPC");
    // Application type 1 marks this application as a client.
    w.u32(1);         // client
    w.nullString();   // gateway server uri
    w.nullString();   // discovery profile uri
    w.i32(0);         // discovery urls
    w.nullString();   // server uri
    w.string(endpointUrl);
    w.string(sessionName);
    w.i32(-1);        // client nonce
    w.i32(-1);        // client certificate
    // Only a request; the server's revised timeout comes back in CreateSessionResponse.
    w.f64(timeoutMs);
    w.u32(0);         // max response message size: no limit beyond the transport's
    return std::move(w.buf);
}

// The anonymous identity token is an ExtensionObject with a binary body (0x01) whose length is not
// known until policyId is written. A zero is reserved at lenAt and patched afterwards. Example:
// policyId "anon" encodes as a 4-byte length plus 4 bytes, so w.size() - lenAt - 4 = 8 is patched
// in.
std::vector<uint8_t> encodeActivateSession(const RequestHeader& h, const std::string& policyId) {
    Writer w = begin(type::ActivateSessionRequest, h);
    signatureNone(w);
    w.i32(0);  // client software certificates
    w.i32(0);  // locale ids
    w.nodeId(NodeId::num(type::AnonymousIdentityToken));
    w.u8(0x01);
    size_t lenAt = w.size();
    w.u32(0);
    w.string(policyId);
    w.patchU32(lenAt, uint32_t(w.size() - lenAt - 4));
    signatureNone(w);
    return std::move(w.buf);
}

std::vector<uint8_t> encodeCloseSession(const RequestHeader& h, bool deleteSubscriptions) {
    Writer w = begin(type::CloseSessionRequest, h);
    // Tells the server whether to drop this session's subscriptions along with the session.
    w.boolean(deleteSubscriptions);
    return std::move(w.buf);
}

std::vector<uint8_t> encodeRead(const RequestHeader& h, const std::vector<ReadValueId>& nodes) {
    Writer w = begin(type::ReadRequest, h);
    w.f64(0);   // max age: always from the device
    w.u32(2);   // timestamps: both
    // The element count is the size of nodes, cast to int32, followed by one ReadValueId per node.
    w.i32(int32_t(nodes.size()));
    for (const auto& n : nodes) readValueId(w, n.node, n.attribute, n.indexRange);
    return std::move(w.buf);
}

std::vector<uint8_t> encodeWrite(const RequestHeader& h, const NodeId& node, const Value& v,
                                 const std::string& indexRange) {
    Writer w = begin(type::WriteRequest, h);
    // Exactly one WriteValue per request, always on the Value attribute.
    w.i32(1);
    w.nodeId(node);
    w.u32(attr::Value);
    if (indexRange.empty()) w.nullString();
    else w.string(indexRange);
    // DataValue mask 0x01: only the value, with no status code or timestamps.
    w.u8(0x01);      // data value with the value only
    w.variant(v);
    return std::move(w.buf);
}

// The lifetime and keep-alive counts are sent as given. The server may revise them, and the
// revised values are read from CreateSubscriptionResponse.
std::vector<uint8_t> encodeCreateSubscription(const RequestHeader& h, double intervalMs,
                                              uint32_t lifetimeCount, uint32_t keepAliveCount) {
    Writer w = begin(type::CreateSubscriptionRequest, h);
    w.f64(intervalMs);
    w.u32(lifetimeCount);
    w.u32(keepAliveCount);
    w.u32(0);        // notifications per publish: no limit
    w.boolean(true); // publishing enabled
    w.u8(0);         // priority
    return std::move(w.buf);
}

std::vector<uint8_t> encodeCreateMonitoredItems(const RequestHeader& h, uint32_t subscriptionId,
                                                const std::vector<MonitorRequest>& items) {
    Writer w = begin(type::CreateMonitoredItemsRequest, h);
    w.u32(subscriptionId);
    w.u32(2);  // timestamps: both
    w.i32(int32_t(items.size()));
    for (const auto& it : items) {
        // Every item monitors the Value attribute with its own index range and client handle; the
        // client handle is what comes back in ItemChange.clientHandle.
        readValueId(w, it.node, attr::Value, it.indexRange);
        w.u32(2);  // monitoring mode: reporting
        w.u32(it.clientHandle);
        w.f64(it.samplingInterval);
        // A null ExtensionObject (null type id, encoding byte 0) means the server applies no
        // filter.
        w.nodeId(NodeId{});  // no filter
        w.u8(0);
        w.u32(1);            // queue size: only the latest value matters
        w.boolean(true);     // discard oldest
    }
    return std::move(w.buf);
}

std::vector<uint8_t> encodeDeleteMonitoredItems(const RequestHeader& h, uint32_t subscriptionId,
                                                const std::vector<uint32_t>& ids) {
    Writer w = begin(type::DeleteMonitoredItemsRequest, h);
    w.u32(subscriptionId);
    w.i32(int32_t(ids.size()));
    for (uint32_t id : ids) w.u32(id);
    return std::move(w.buf);
}

std::vector<uint8_t> encodeDeleteSubscriptions(const RequestHeader& h, const std::vector<uint32_t>& ids) {
    Writer w = begin(type::DeleteSubscriptionsRequest, h);
    w.i32(int32_t(ids.size()));
    for (uint32_t id : ids) w.u32(id);
    return std::move(w.buf);
}

// Each ack confirms a notification sequence number already received, so the server can drop it
// from its retransmission queue. An empty list encodes a zero-length array.
std::vector<uint8_t> encodePublish(const RequestHeader& h, const std::vector<SubscriptionAck>& acks) {
    Writer w = begin(type::PublishRequest, h);
    w.i32(int32_t(acks.size()));
    for (const auto& a : acks) {
        w.u32(a.subscriptionId);
        w.u32(a.sequenceNumber);
    }
    return std::move(w.buf);
}

// Throws DecodeError on a type id outside namespace 0, on a non-numeric type id and on any
// response type without a case. From the header only requestHandle and serviceResult are kept; the
// timestamp, diagnostics, string table and additional header are read and dropped.
Response decodeResponse(const uint8_t* p, size_t n) {
    Reader r(p, n);
    Response out;
    NodeId t = r.nodeId();
    if (t.ns != 0 || t.kind != NodeId::Kind::Numeric) throw DecodeError("tipo de resposta desconhecido");
    out.typeId = t.numeric;
    // Response header.
    r.i64();
    out.requestHandle = r.u32();
    out.serviceResult = r.u32();
    r.diagnosticInfo();
    uint32_t strings = r.arrayLength(4);
    for (uint32_t i = 0; i < strings; ++i) r.skipString();
    r.extensionObject(nullptr);

    switch (out.typeId) {
    case type::ServiceFault:
        // A ServiceFault reporting Good is turned into BadUnexpectedError, so a fault can never
        // look like success to the caller.
        if (status::isGood(out.serviceResult)) out.serviceResult = status::BadUnexpectedError;
        break;
    case type::OpenSecureChannelResponse:
        r.u32();  // server protocol version
        out.channelId = r.u32();
        out.tokenId = r.u32();
        r.i64();  // created at
        out.revisedLifetime = r.u32();
        r.skipString();  // server nonce
        break;
    case type::CreateSessionResponse: {
        out.sessionId = r.nodeId();
        out.authToken = r.nodeId();
        out.revisedSessionTimeout = r.f64();
        r.skipString();  // server nonce
        r.skipString();  // server certificate
        readEndpoints(r, out);
        // Server software certificates: each entry is two byte strings, both skipped.
        uint32_t certs = r.arrayLength(8);
        for (uint32_t i = 0; i < certs; ++i) {
            r.skipString();
            r.skipString();
        }
        r.skipString();  // signature algorithm
        r.skipString();  // signature
        // Read last, after every field before it has been consumed in order.
        out.maxRequestMessageSize = r.u32();
        break;
    }
    case type::ActivateSessionResponse:
        r.skipString();  // server nonce
        readStatusCodes(r, out.results);
        r.diagnosticInfos();
        break;
    case type::CloseSessionResponse:
        break;
    case type::ReadResponse: {
        uint32_t count = r.arrayLength();
        out.values.reserve(count);
        for (uint32_t i = 0; i < count; ++i) out.values.push_back(r.dataValue());
        r.diagnosticInfos();
        break;
    }
    case type::WriteResponse:
    case type::DeleteMonitoredItemsResponse:
    case type::DeleteSubscriptionsResponse:
        readStatusCodes(r, out.results);
        r.diagnosticInfos();
        break;
    case type::CreateSubscriptionResponse:
        out.subscriptionId = r.u32();
        out.revisedInterval = r.f64();
        out.revisedLifetimeCount = r.u32();
        out.revisedKeepAliveCount = r.u32();
        break;
    case type::CreateMonitoredItemsResponse: {
        // Each result keeps only its status and monitored item id. The revised sampling interval,
        // the revised queue size and the filter result are consumed and dropped.
        uint32_t count = r.arrayLength(20);
        for (uint32_t i = 0; i < count; ++i) {
            MonitoredResult m;
            m.status = r.u32();
            m.id = r.u32();
            r.f64();  // revised sampling interval
            r.u32();  // revised queue size
            r.extensionObject(nullptr);
            out.monitored.push_back(m);
        }
        r.diagnosticInfos();
        break;
    }
    case type::PublishResponse: {
        out.subscriptionId = r.u32();
        uint32_t avail = r.arrayLength(4);
        for (uint32_t i = 0; i < avail; ++i) r.u32();
        out.moreNotifications = r.boolean();
        out.sequenceNumber = r.u32();
        r.i64();  // publish time
        uint32_t notes = r.arrayLength(3);
        // A Publish response with no notification messages is a keep-alive; its sequence number is
        // still read.
        out.keepAlive = notes == 0;
        for (uint32_t i = 0; i < notes; ++i) readNotification(r, out);
        readStatusCodes(r, out.results);
        r.diagnosticInfos();
        break;
    }
    default:
        throw DecodeError("tipo de resposta inesperado: " + std::to_string(out.typeId));
    }
    return out;
}

// --- Transport ------------------------------------------------------------

std::vector<uint8_t> encodeHello(const TransportLimits& ours, const std::string& endpointUrl) {
    // "HEL" plus chunk kind 'F'. The size at offset 4 is written as 0, then patched once the URL
    // is written, so it counts the whole message including its header.
    Writer w;
    w.raw("HELF", 4);
    w.u32(0);
    w.u32(0);  // protocol version
    w.u32(ours.receiveBufferSize);
    w.u32(ours.sendBufferSize);
    w.u32(ours.maxMessageSize);
    w.u32(ours.maxChunkCount);
    w.string(endpointUrl);
    w.patchU32(4, uint32_t(w.size()));
    return std::move(w.buf);
}

bool isType(const ChunkHeader& h, const char* t) {
    // Compares three bytes only, because ChunkHeader.type holds exactly the three type letters
    // with no terminator.
    return std::memcmp(h.type, t, 3) == 0;
}

// Needs at least eight readable bytes at p: three type letters, one kind byte, then a
// little-endian size. For example, size bytes 0x20 0x01 0x00 0x00 give 288. Unknown types or
// kinds, a size below kHeaderSize and a size above maxSize all throw DecodeError.
ChunkHeader parseChunkHeader(const uint8_t* p, uint32_t maxSize) {
    ChunkHeader h;
    std::memcpy(h.type, p, 3);
    h.kind = char(p[3]);
    h.size = uint32_t(p[4]) | (uint32_t(p[5]) << 8) | (uint32_t(p[6]) << 16) | (uint32_t(p[7]) << 24);
    bool known = isType(h, "MSG") || isType(h, "OPN") || isType(h, "CLO") || isType(h, "ACK") ||
                 isType(h, "ERR") || isType(h, "HEL") || isType(h, "RHE");
    if (!known) throw DecodeError("tipo de mensagem desconhecido");
    if (h.kind != 'F' && h.kind != 'C' && h.kind != 'A') throw DecodeError("tipo de bloco desconhecido");
    if (h.size < kHeaderSize) throw DecodeError("tamanho de bloco menor que o cabeçalho");
    if (h.size > maxSize) throw DecodeError("bloco maior que o combinado");
    return h;
}

TransportLimits decodeAcknowledge(const uint8_t* p, size_t n) {
    Reader r(p, n);
    TransportLimits l;
    r.u32();  // protocol version
    l.receiveBufferSize = r.u32();
    l.sendBufferSize = r.u32();
    l.maxMessageSize = r.u32();
    l.maxChunkCount = r.u32();
    // Buffer sizes below kMinBufferSize are rejected. maxMessageSize and maxChunkCount are taken
    // as received.
    if (l.receiveBufferSize < kMinBufferSize || l.sendBufferSize < kMinBufferSize)
        throw DecodeError("tamanho de buffer abaixo do mínimo");
    return l;
}

ErrorMessage decodeErrorMessage(const uint8_t* p, size_t n) {
    Reader r(p, n);
    ErrorMessage e;
    e.code = r.u32();
    e.reason = r.string();
    // The reason is cut to 4096 bytes, so a long server text cannot grow the error without limit.
    if (e.reason.size() > 4096) e.reason.resize(4096);
    return e;
}

// OPN chunks carry the asymmetric header with the None policy and null certificate and thumbprint;
// every other type carries the channel's token id. Each chunk takes one value of ch.nextSequence,
// so calls on the same ChannelState must not overlap.
std::vector<std::vector<uint8_t>> frameMessage(const char* msgType, ChannelState& ch, uint32_t requestId,
                                               const std::vector<uint8_t>& body, size_t chunkSize) {
    const bool asym = std::strcmp(msgType, "OPN") == 0;
    Writer sec;  // security header
    if (asym) {
        sec.string(kPolicyNone);
        sec.i32(-1);  // sender certificate
        sec.i32(-1);  // receiver thumbprint
    } else {
        sec.u32(ch.tokenId);
    }
    // Per-chunk overhead: the message header, the 4-byte channel id, the security header and 8
    // bytes for sequence number and request id. Every chunk pays it, so room is the body share per
    // chunk.
    const size_t overhead = kHeaderSize + 4 + sec.size() + 8;
    if (chunkSize <= overhead) throw std::invalid_argument("bloco pequeno demais");
    const size_t room = chunkSize - overhead;
    std::vector<std::vector<uint8_t>> chunks;
    size_t at = 0;
    // A do-while so that an empty body still yields one 'F' chunk. Example: a body of 2.5 times
    // room yields chunks C, C and F, the last holding half of room.
    do {
        size_t take = std::min(room, body.size() - at);
        bool last = at + take == body.size();
        Writer w;
        w.raw(msgType, 3);
        w.u8(last ? 'F' : 'C');
        w.u32(0);
        w.u32(ch.channelId);
        w.raw(sec.buf.data(), sec.size());
        w.u32(ch.nextSequence++);
        w.u32(requestId);
        w.raw(body.data() + at, take);
        w.patchU32(4, uint32_t(w.size()));
        chunks.push_back(std::move(w.buf));
        at += take;
    } while (at < body.size());
    return chunks;
}

std::optional<MessageAssembler::Message> MessageAssembler::feed(const uint8_t* chunk, size_t n) {
    Reader r(chunk, n);
    char t[3];
    for (char& c : t) c = char(r.u8());
    char kind = char(r.u8());
    r.u32();  // size, checked by the caller
    Message m;
    if (std::memcmp(t, "OPN", 3) == 0) m.type = 'O';
    else if (std::memcmp(t, "MSG", 3) == 0) m.type = 'M';
    else if (std::memcmp(t, "CLO", 3) == 0) m.type = 'C';
    else throw DecodeError("bloco não pertence a um canal seguro");
    // channel_ stays 0 until a channel is known, so the first OPN reply is accepted with whatever
    // channel id it carries.
    m.channelId = r.u32();
    if (channel_ != 0 && m.channelId != channel_) throw DecodeError("identificador de canal seguro errado");
    // Only the None policy is accepted; the sender certificate and receiver thumbprint are skipped
    // unread.
    if (m.type == 'O') {
        std::string policy = r.string();
        if (policy != kPolicyNone) throw DecodeError("política de segurança não suportada");
        r.skipString();
        r.skipString();
    } else {
        r.u32();  // token id: the server may still use the previous one after a renewal
    }
    uint32_t seq = r.u32();
    m.requestId = r.u32();
    // Sequence numbers grow by one; after 4294966271 they may wrap below 1024.
    if (lastSequence_) {
        uint32_t expected = *lastSequence_ + 1;
        bool wrapped = *lastSequence_ > 4294966271u && seq < 1024;
        if (seq != expected && !wrapped) throw DecodeError("número de sequência fora de ordem");
    }
    lastSequence_ = seq;

    // An abort chunk drops any partial body for its request id, and the buffered_ total shrinks to
    // match. It is returned as type 'A' with its own body, so the caller can fail that request.
    if (kind == 'A') {
        auto it = partial_.find(m.requestId);
        if (it != partial_.end()) {
            buffered_ -= it->second.body.size();
            partial_.erase(it);
        }
        m.type = 'A';
        m.body.assign(r.cursor(), r.cursor() + r.remaining());
        return m;
    }
    auto it = partial_.find(m.requestId);
    // A single 'F' chunk with nothing pending for its request is returned at once, without
    // entering partial_.
    if (it == partial_.end()) {
        if (kind == 'F') {
            if (r.remaining() > maxMessage_) throw DecodeError("mensagem maior que o limite");
            m.body.assign(r.cursor(), r.cursor() + r.remaining());
            return m;
        }
        // At most 16 messages may be in progress at once; a 17th first chunk throws.
        if (partial_.size() >= 16) throw DecodeError("mensagens parciais demais");
        it = partial_.emplace(m.requestId, Partial{}).first;
    }
    Partial& part = it->second;
    // Two limits apply: this message's size, and the total buffered across all partial messages.
    // Each must stay within maxMessage_.
    if (part.body.size() + r.remaining() > maxMessage_ || buffered_ + r.remaining() > maxMessage_)
        throw DecodeError("mensagem maior que o limite");
    if (++part.chunks > maxChunks_) throw DecodeError("blocos demais numa mensagem");
    part.body.insert(part.body.end(), r.cursor(), r.cursor() + r.remaining());
    buffered_ += r.remaining();
    if (kind == 'C') return std::nullopt;
    // On the final chunk the whole body is taken out of buffered_ before it is moved into the
    // message, so the running total matches what partial_ still holds.
    buffered_ -= part.body.size();
    m.body = std::move(part.body);
    partial_.erase(it);
    return m;
}

}  // namespace zelta::opc
