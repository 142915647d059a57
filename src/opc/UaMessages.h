// OPC UA TCP messages of the client: request encoders, the response decoder
// and the chunk assembler. Pure functions over bytes (no sockets), so the
// fuzz target and the tests exercise exactly what the connection runs.
#pragma once

#include "UaBinary.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelta::opc {

namespace type {
constexpr uint32_t ServiceFault = 397;
constexpr uint32_t AnonymousIdentityToken = 321;
constexpr uint32_t OpenSecureChannelRequest = 446, OpenSecureChannelResponse = 449;
constexpr uint32_t CloseSecureChannelRequest = 452;
constexpr uint32_t CreateSessionRequest = 461, CreateSessionResponse = 464;
constexpr uint32_t ActivateSessionRequest = 467, ActivateSessionResponse = 470;
constexpr uint32_t CloseSessionRequest = 473, CloseSessionResponse = 476;
constexpr uint32_t ReadRequest = 631, ReadResponse = 634;
constexpr uint32_t WriteRequest = 673, WriteResponse = 676;
constexpr uint32_t CreateMonitoredItemsRequest = 751, CreateMonitoredItemsResponse = 754;
constexpr uint32_t DeleteMonitoredItemsRequest = 781, DeleteMonitoredItemsResponse = 784;
constexpr uint32_t CreateSubscriptionRequest = 787, CreateSubscriptionResponse = 790;
constexpr uint32_t DataChangeNotification = 811, StatusChangeNotification = 820;
constexpr uint32_t PublishRequest = 826, PublishResponse = 829;
constexpr uint32_t DeleteSubscriptionsRequest = 847, DeleteSubscriptionsResponse = 850;
}  // namespace type

namespace attr {
constexpr uint32_t Value = 13, DataType = 14;
}

// Status codes the library produces itself or tests for.
namespace status {
constexpr uint32_t Good = 0;
constexpr uint32_t BadUnexpectedError = 0x80010000, BadInternalError = 0x80020000;
constexpr uint32_t BadOutOfMemory = 0x80030000, BadCommunicationError = 0x80050000;
constexpr uint32_t BadEncodingError = 0x80060000, BadDecodingError = 0x80070000;
constexpr uint32_t BadEncodingLimitsExceeded = 0x80080000, BadTimeout = 0x800A0000;
constexpr uint32_t BadServiceUnsupported = 0x800B0000, BadNothingToDo = 0x800F0000;
constexpr uint32_t BadTooManyOperations = 0x80100000, BadNoSubscription = 0x80790000;
constexpr uint32_t BadTooManyPublishRequests = 0x80780000;
constexpr uint32_t BadIdentityTokenInvalid = 0x80200000, BadNodeIdInvalid = 0x80330000;
constexpr uint32_t BadSessionIdInvalid = 0x80250000, BadSessionClosed = 0x80260000;
constexpr uint32_t BadSessionNotActivated = 0x80270000, BadSecureChannelClosed = 0x80860000;
constexpr uint32_t BadIndexRangeInvalid = 0x80360000, BadIndexRangeNoData = 0x80370000;
constexpr uint32_t UncertainLastUsableValue = 0x40900000;
constexpr uint32_t BadNodeIdUnknown = 0x80340000, BadOutOfRange = 0x803C0000;
constexpr uint32_t BadTypeMismatch = 0x80740000, BadTcpMessageTypeInvalid = 0x807E0000;
constexpr uint32_t BadTcpMessageTooLarge = 0x80800000, BadTcpEndpointUrlInvalid = 0x80830000;
constexpr uint32_t BadSecureChannelIdInvalid = 0x80220000, BadSequenceNumberInvalid = 0x80880000;
constexpr uint32_t BadNotConnected = 0x808A0000, BadConnectionClosed = 0x80AE0000;
constexpr uint32_t BadInvalidArgument = 0x80AB0000, BadInvalidState = 0x80AF0000;
constexpr uint32_t BadConnectionRejected = 0x80AC0000, BadNoData = 0x809B0000;
constexpr uint32_t BadRequestTooLarge = 0x80B80000, BadResponseTooLarge = 0x80B90000;
inline bool isGood(uint32_t s) { return (s & 0xC0000000u) == 0; }
inline bool isBad(uint32_t s) { return (s & 0x80000000u) != 0; }
const char* name(uint32_t s);  // symbolic name when known, else nullptr
}  // namespace status

struct RequestHeader {
    NodeId authToken;
    uint32_t handle = 0;
    uint32_t timeoutHint = 0;
};

struct ReadValueId {
    NodeId node;
    uint32_t attribute = attr::Value;
    std::string indexRange;  // "" = the whole value; "3" = element 3 of an array
};

struct MonitorRequest {
    NodeId node;
    uint32_t clientHandle = 0;
    double samplingInterval = 0;  // 0: as fast as the server can (exception-based where offered)
    std::string indexRange;
};

struct SubscriptionAck {
    uint32_t subscriptionId = 0;
    uint32_t sequenceNumber = 0;
};

// Each encoder returns the message body: the type's encoding id, then fields.
std::vector<uint8_t> encodeOpenSecureChannel(const RequestHeader& h, bool renew, uint32_t lifetimeMs);
std::vector<uint8_t> encodeCloseSecureChannel(const RequestHeader& h);
std::vector<uint8_t> encodeCreateSession(const RequestHeader& h, const std::string& endpointUrl,
                                         const std::string& sessionName, double timeoutMs);
std::vector<uint8_t> encodeActivateSession(const RequestHeader& h, const std::string& policyId);
std::vector<uint8_t> encodeCloseSession(const RequestHeader& h, bool deleteSubscriptions);
std::vector<uint8_t> encodeRead(const RequestHeader& h, const std::vector<ReadValueId>& nodes);
// With an index range v must be a one-element array (Value::array set).
std::vector<uint8_t> encodeWrite(const RequestHeader& h, const NodeId& node, const Value& v,
                                 const std::string& indexRange = {});
std::vector<uint8_t> encodeCreateSubscription(const RequestHeader& h, double intervalMs,
                                              uint32_t lifetimeCount, uint32_t keepAliveCount);
std::vector<uint8_t> encodeCreateMonitoredItems(const RequestHeader& h, uint32_t subscriptionId,
                                                const std::vector<MonitorRequest>& items);
std::vector<uint8_t> encodeDeleteMonitoredItems(const RequestHeader& h, uint32_t subscriptionId,
                                                const std::vector<uint32_t>& ids);
std::vector<uint8_t> encodeDeleteSubscriptions(const RequestHeader& h, const std::vector<uint32_t>& ids);
std::vector<uint8_t> encodePublish(const RequestHeader& h, const std::vector<SubscriptionAck>& acks);

struct MonitoredResult {
    uint32_t status = 0;
    uint32_t id = 0;
};

struct ItemChange {
    uint32_t clientHandle = 0;
    DataValue value;
};

// A decoded service response; only the fields of its type are filled.
struct Response {
    uint32_t typeId = 0;
    uint32_t requestHandle = 0;
    uint32_t serviceResult = 0;
    // OpenSecureChannel
    uint32_t channelId = 0, tokenId = 0, revisedLifetime = 0;
    // CreateSession
    NodeId sessionId, authToken;
    double revisedSessionTimeout = 0;
    std::optional<std::string> anonymousPolicyId;
    uint32_t maxRequestMessageSize = 0;
    // ActivateSession, Write, Delete*, Publish
    std::vector<uint32_t> results;
    // Read
    std::vector<DataValue> values;
    // CreateSubscription, Publish
    uint32_t subscriptionId = 0;
    double revisedInterval = 0;
    uint32_t revisedLifetimeCount = 0, revisedKeepAliveCount = 0;
    // CreateMonitoredItems
    std::vector<MonitoredResult> monitored;
    // Publish
    uint32_t sequenceNumber = 0;
    bool moreNotifications = false;
    bool keepAlive = true;          // no notification data
    std::vector<ItemChange> changes;
    uint32_t statusChange = 0;      // StatusChangeNotification, 0 when none
};

Response decodeResponse(const uint8_t* p, size_t n);  // throws DecodeError

// --- Transport ------------------------------------------------------------

constexpr size_t kHeaderSize = 8;
constexpr size_t kMinBufferSize = 8192;

struct TransportLimits {
    uint32_t receiveBufferSize = 65536;
    uint32_t sendBufferSize = 65536;
    uint32_t maxMessageSize = 16u << 20;
    uint32_t maxChunkCount = 0;
};

std::vector<uint8_t> encodeHello(const TransportLimits& ours, const std::string& endpointUrl);

struct ChunkHeader {
    char type[3];
    char kind;  // 'F' final, 'C' continued, 'A' aborted
    uint32_t size;
};

// Validates the 8-byte header: known message type, known chunk kind, a size
// between the header and maxSize.
ChunkHeader parseChunkHeader(const uint8_t* p, uint32_t maxSize);
bool isType(const ChunkHeader& h, const char* t);

// ACK body (after the header); throws DecodeError when out of bounds.
TransportLimits decodeAcknowledge(const uint8_t* p, size_t n);

struct ErrorMessage {
    uint32_t code = 0;
    std::string reason;
};
ErrorMessage decodeErrorMessage(const uint8_t* p, size_t n);

// Frames one request body as OPN/MSG/CLO chunks of at most chunkSize bytes.
struct ChannelState {
    uint32_t channelId = 0;
    uint32_t tokenId = 0;
    uint32_t nextSequence = 1;
};
std::vector<std::vector<uint8_t>> frameMessage(const char* msgType, ChannelState& ch, uint32_t requestId,
                                               const std::vector<uint8_t>& body, size_t chunkSize);

// Reassembles OPN/MSG/CLO chunks into messages. Bounded: a message larger
// than maxMessage, too many chunks or too many interleaved partial messages
// is an error.
class MessageAssembler {
public:
    struct Message {
        char type = 'M';           // 'O' (OPN), 'M' (MSG), 'C' (CLO), 'A' (aborted)
        uint32_t channelId = 0;
        uint32_t requestId = 0;
        std::vector<uint8_t> body;  // the response body; for 'A' the Error + Reason
    };
    explicit MessageAssembler(size_t maxMessage = 16u << 20, size_t maxChunks = 4096)
        : maxMessage_(maxMessage), maxChunks_(maxChunks) {}
    // A whole chunk, header included. Returns a message when one is complete.
    std::optional<Message> feed(const uint8_t* chunk, size_t n);
    // Channel id the peer must use from now on (0 accepts any, before OPN).
    void expectChannel(uint32_t id) { channel_ = id; }

private:
    struct Partial {
        std::vector<uint8_t> body;
        size_t chunks = 0;
    };
    size_t maxMessage_, maxChunks_;
    uint32_t channel_ = 0;
    std::optional<uint32_t> lastSequence_;
    std::map<uint32_t, Partial> partial_;
    size_t buffered_ = 0;
};

}  // namespace zelta::opc
