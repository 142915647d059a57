// One OPC UA client connection: TCP socket, secure channel (security None),
// an activated anonymous session and the Publish loop of its subscriptions.
// A receiver thread matches replies to requests by request id, renews the
// channel token, keeps the session alive and notices a silent server.
#pragma once

#include "UaMessages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zelta::opc {

struct Failure {
    uint32_t code = 0;
    std::string text;
};

struct ConnectOptions {
    int requestTimeoutMs = 5000;         // each request; also the one deadline of the whole open()
    uint32_t channelLifetimeMs = 600000; // requested secure channel token lifetime
    double sessionTimeoutMs = 60000;     // requested; the server's revised value is what counts
    // A descriptor that becomes readable to abort: open() gives up and a
    // live connection fails at once. -1: none.
    int cancelFd = -1;
};

// CLOCK_MONOTONIC in nanoseconds (the clock of the diagnostic times).
int64_t monotonicNs();

struct Endpoint {
    std::string host;
    std::string port;
    std::string url;
    // "opc.tcp://host[:port][/path]"; port 4840 when absent.
    static bool parse(const std::string& url, Endpoint& out);
};

class Connection {
public:
    // Every Publish answer of a subscription, keep-alives included (changes
    // empty), with the monotonic time it was decoded.
    using ChangeHandler = std::function<void(uint32_t subscriptionId, const std::vector<ItemChange>&, int64_t ns)>;
    // Called once, from whichever thread notices, when the connection fails.
    using DeadHandler = std::function<void(const Failure&)>;
    using RequestBuilder = std::function<std::vector<uint8_t>(const RequestHeader&)>;

    static std::shared_ptr<Connection> open(const std::string& url, const ConnectOptions& opt, Failure& err);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends one service request and waits for its response. False on a
    // transport failure, a timeout, a service fault, a bad service result or
    // a response of another type than expectType.
    // A session or channel the server no longer knows fails the connection.
    // sentNs, when given, receives when the request was handed to the socket.
    bool call(uint32_t expectType, const RequestBuilder& build, Response& out, Failure& err,
              int64_t* sentNs = nullptr);

    // Data changes of every subscription go to this handler (receiver thread).
    void setChangeHandler(ChangeHandler h);
    // Runs at once when the connection has already failed.
    void setDeadHandler(DeadHandler h);
    // Counts a subscription in: from now on Publish requests are kept at the
    // server, and a server that sends nothing for longer than the keep-alive
    // period plus the request timeout is taken as gone.
    void addSubscription(double keepAlivePeriodMs);
    void removeSubscription();

    bool healthy(Failure* why = nullptr) const;
    // Closes the session and the channel (best effort), then the socket.
    void close();

    int requestTimeoutMs() const { return opt_.requestTimeoutMs; }
    double revisedSessionTimeoutMs() const;
    uint32_t tokenId() const;
    int renewals() const { return renewals_.load(); }

private:
    struct Pending {
        bool done = false;
        bool failed = false;
        Response resp;
        Failure err;
    };
    enum class Internal { Renew, Publish, KeepAlive };

    Connection(int fd, const Endpoint& ep, const ConnectOptions& opt);
    bool handshake(std::chrono::steady_clock::time_point deadline, Failure& err);
    bool callOn(const char* msgType, uint32_t expectType, const RequestBuilder& build, Response& out,
                Failure& err, int timeoutMs, int64_t* sentNs = nullptr);
    bool sendBody(const char* msgType, uint32_t requestId, const std::vector<uint8_t>& body, Failure& err);
    void sendInternal(Internal kind, const std::vector<uint8_t>& body, uint32_t requestId);
    void receiverLoop();
    void handleChunk(const uint8_t* p, size_t n);
    void handleMessage(const MessageAssembler::Message& m);
    void handleInternal(Internal kind, const Response* r, const Failure* f, int64_t receivedNs);
    void housekeeping(std::chrono::steady_clock::time_point now);
    void ensurePublishes();
    void fail(uint32_t code, const std::string& text);
    RequestHeader header(uint32_t requestId, uint32_t timeoutHint) const;

    int fd_;
    Endpoint ep_;
    ConnectOptions opt_;
    TransportLimits server_;  // what the server accepted in its ACK

    mutable std::mutex sendMu_;
    ChannelState channel_;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::unordered_map<uint32_t, Pending*> pending_;
    std::unordered_map<uint32_t, Internal> internal_;
    bool dead_ = false;
    bool failing_ = false;  // fail() is telling the owner
    Failure deadWhy_;
    NodeId authToken_;
    std::atomic<uint32_t> nextRequestId_{1};
    std::atomic<bool> deadFlag_{false};

    // Receiver thread state (some also read under mu_).
    MessageAssembler assembler_;
    std::thread receiver_;
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point renewAt_{};
    bool renewPending_ = false;
    std::atomic<int> renewals_{0};
    std::chrono::steady_clock::time_point lastSend_{};
    bool sessionActive_ = false;
    double revisedSessionMs_ = 0;  // granted by CreateSession
    bool keepAlivePending_ = false;
    std::chrono::steady_clock::time_point keepAliveSentAt_{};

    // Publishing (under mu_).
    ChangeHandler onChange_;
    DeadHandler onDead_;
    int subscriptions_ = 0;
    double keepAliveMs_ = 0;
    int publishTarget_ = 2;
    int publishOutstanding_ = 0;
    std::vector<SubscriptionAck> acks_;
    std::chrono::steady_clock::time_point lastPublishReply_{};

    std::once_flag closeOnce_;
};

}  // namespace zelta::opc
