/*
 * Runs one OPC UA client connection over TCP. open() connects within a deadline and does
 * Hello/Acknowledge synchronously, then starts a receiver thread and runs OpenSecureChannel,
 * CreateSession and ActivateSession through callOn. A caller's request registers a Pending in
 * pending_ under mu_, is framed and sent under sendMu_, then waits on cv_ until receiverLoop
 * reassembles the reply and marks it done by request id. Requests the connection issues itself
 * (channel renewal, keep-alive reads, Publish) are recorded in internal_ and go to handleInternal
 * instead. Fatal errors go through fail(), which fails every pending call and shuts the socket so
 * the receiver and any blocked send return.
 */
#include "UaConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace zelta::opc {

namespace {

using Clock = std::chrono::steady_clock;

// The receiver wakes at least this often for timers (renewal, liveness).
constexpr int kTickMs = 200;

// Lowercases through unsigned char so tolower stays defined for bytes above 127; used for the
// case-insensitive scheme check.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Clamped at 0 because poll treats a negative timeout as infinite.
int remainingMs(Clock::time_point deadline) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms < 0 ? 0 : int(ms);
}

// Waits for events on fd until the deadline; a readable cancelFd counts as
// an abort (returns -2). Same results as poll() otherwise.
int pollOrCancel(int fd, short events, int cancelFd, Clock::time_point deadline) {
    // The cancel descriptor is polled only when it is non-negative. When it is readable the result
    // is -2, even if fd is ready too.
    pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    int ready = poll(p, cancelFd >= 0 ? 2 : 1, remainingMs(deadline));
    if (ready > 0 && cancelFd >= 0 && p[1].revents) return -2;
    return ready;
}

// Failure reported when the cancel descriptor fires, both during open() and in receiverLoop.
const Failure kCancelled{status::BadConnectionClosed, "conexão abandonada: a biblioteca está sendo encerrada"};

// Non-blocking connect bounded by the deadline; returns the socket or -1.
int connectTcp(const Endpoint& ep, Clock::time_point deadline, int cancelFd, Failure& err) {
    // Tries each address getaddrinfo returns, in order, until one connects. All attempts share one
    // deadline, so a slow first address leaves less time for the rest, and only the last attempt's
    // error is reported.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(ep.host.c_str(), ep.port.c_str(), &hints, &res);
    if (rc != 0) {
        err = {status::BadTcpEndpointUrlInvalid, "endereço não encontrado: " + ep.host + " (" + gai_strerror(rc) + ")"};
        return -1;
    }
    int fd = -1;
    std::string lastError = "sem endereço";
    for (addrinfo* a = res; a; a = a->ai_next) {
        // Non-blocking so connect returns EINPROGRESS and the wait can be bounded by the deadline
        // and the cancel descriptor.
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        if (errno == EINPROGRESS) {
            int ready = pollOrCancel(fd, POLLOUT, cancelFd, deadline);
            if (ready == -2) {
                ::close(fd);
                freeaddrinfo(res);
                err = kCancelled;
                return -1;
            }
            int soerr = 0;
            socklen_t len = sizeof soerr;
            // Writability alone does not mean success; SO_ERROR holds the outcome of the pending
            // connect.
            if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 && soerr == 0) break;
            // ready 0 means the deadline passed before the connect finished.
            lastError = ready == 0 ? "tempo esgotado" : std::strerror(soerr ? soerr : errno);
        } else {
            lastError = std::strerror(errno);
        }
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0) {
        err = {status::BadNotConnected, "não foi possível conectar a " + ep.url + ": " + lastError};
        return -1;
    }
    // Back to blocking: sends are bounded by SO_SNDTIMEO, reads go through poll.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    // Disables Nagle so small request chunks go out at once instead of waiting to be coalesced.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads exactly n bytes before the deadline.
bool readExact(int fd, uint8_t* p, size_t n, Clock::time_point deadline, int cancelFd, Failure& err) {
    // Loops because recv may return fewer bytes than asked. Each round polls with whatever is left
    // of the same deadline.
    while (n > 0) {
        int ready = pollOrCancel(fd, POLLIN, cancelFd, deadline);
        if (ready == -2) {
            err = kCancelled;
            return false;
        }
        if (ready == 0) {
            // The text names Hello because open(), reading the Acknowledge, is the caller in this
            // file.
            err = {status::BadTimeout, "o servidor não respondeu ao Hello"};
            return false;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            err = {status::BadCommunicationError, std::strerror(errno)};
            return false;
        }
        ssize_t got = recv(fd, p, n, 0);
        if (got == 0) {
            err = {status::BadConnectionClosed, "o servidor fechou a conexão"};
            return false;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            err = {status::BadCommunicationError, std::strerror(errno)};
            return false;
        }
        p += got;
        n -= size_t(got);
    }
    return true;
}

// Loops over partial sends and leaves errno for the caller on failure. MSG_NOSIGNAL turns a closed
// peer into an error return instead of SIGPIPE. With SO_SNDTIMEO set, a stalled send fails with
// EAGAIN or EWOULDBLOCK, which sendBody reports as BadTimeout.
bool sendAll(int fd, const std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at < b.size()) {
        ssize_t n = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += size_t(n);
    }
    return true;
}

// Gives "Name (0xXXXXXXXX)" when status::name knows the code, and the bare hex form otherwise.
std::string statusText(uint32_t code) {
    const char* n = status::name(code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", code);
    return n ? std::string(n) + " (" + hex + ")" : std::string(hex);
}

}  // namespace

// Monotonic, so unaffected by wall-clock changes. It is stamped on a request just after it is sent
// and on responses as they are decoded.
int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool Endpoint::parse(const std::string& url, Endpoint& out) {
    const std::string scheme = "opc.tcp://";
    if (url.size() <= scheme.size() || lower(url.substr(0, scheme.size())) != scheme) return false;
    std::string rest = url.substr(scheme.size());
    std::string hostPort = rest.substr(0, rest.find('/'));
    if (hostPort.empty()) return false;
    if (hostPort[0] == '[') {
        size_t close = hostPort.find(']');
        if (close == std::string::npos) return false;
        out.host = hostPort.substr(1, close - 1);
        std::string tail = hostPort.substr(close + 1);
        if (!tail.empty() && tail[0] != ':') return false;
        out.port = tail.empty() ? "4840" : tail.substr(1);
    } else {
        // rfind takes the last colon, so everything before it is the host.
        size_t colon = hostPort.rfind(':');
        out.host = hostPort.substr(0, colon);
        out.port = colon == std::string::npos ? "4840" : hostPort.substr(colon + 1);
    }
    // The length and digit checks run before stoi, so stoi only sees one to five digits and cannot
    // throw.
    if (out.host.empty() || out.port.empty() || out.port.size() > 5 ||
        out.port.find_first_not_of("0123456789") != std::string::npos || std::stoi(out.port) > 65535)
        return false;
    // url keeps the full original text, path included, for Hello and CreateSession.
    out.url = url;
    return true;
}

Connection::Connection(int fd, const Endpoint& ep, const ConnectOptions& opt)
    : fd_(fd), ep_(ep), opt_(opt) {}

std::shared_ptr<Connection> Connection::open(const std::string& url, const ConnectOptions& opt, Failure& err) {
    Endpoint ep;
    if (!Endpoint::parse(url, ep)) {
        err = {status::BadTcpEndpointUrlInvalid, "endereço do servidor inválido: \"" + url + "\""};
        return nullptr;
    }
    // One deadline for everything up to an activated session: a peer that
    // stalls at any step costs one request timeout, not one per step.
    auto deadline = Clock::now() + std::chrono::milliseconds(opt.requestTimeoutMs);
    int fd = connectTcp(ep, deadline, opt.cancelFd, err);
    if (fd < 0) return nullptr;
    // Bounds each blocked send by the request timeout, before and after the handshake.
    timeval tv{opt.requestTimeoutMs / 1000, (opt.requestTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    // From here the Connection owns fd, so each early return drops c and its destructor closes the
    // socket.
    std::shared_ptr<Connection> c(new Connection(fd, ep, opt));
    // Hello / Acknowledge, before the receiver thread exists.
    TransportLimits ours;
    if (!sendAll(fd, encodeHello(ours, url))) {
        err = {status::BadCommunicationError, "falha ao enviar Hello: " + std::string(std::strerror(errno))};
        return nullptr;
    }
    uint8_t hdr[kHeaderSize];
    if (!readExact(fd, hdr, sizeof hdr, deadline, opt.cancelFd, err)) return nullptr;
    try {
        ChunkHeader h = parseChunkHeader(hdr, 65536);
        // The body buffer is sized from the header's chunk size minus the header. An ERR reply
        // yields the server's code and reason, and anything else but ACK is treated as a decode
        // error.
        std::vector<uint8_t> body(h.size - kHeaderSize);
        if (!readExact(fd, body.data(), body.size(), deadline, opt.cancelFd, err)) return nullptr;
        if (isType(h, "ERR")) {
            ErrorMessage e = decodeErrorMessage(body.data(), body.size());
            err = {e.code ? e.code : status::BadConnectionRejected, "o servidor recusou a conexão: " + e.reason};
            return nullptr;
        }
        if (!isType(h, "ACK")) throw DecodeError("esperava ACK");
        // server_ holds the server's limits, which callOn and sendBody check against each outgoing
        // message.
        c->server_ = decodeAcknowledge(body.data(), body.size());
    } catch (const DecodeError& e) {
        err = {status::BadDecodingError, std::string("resposta inválida ao Hello: ") + e.what()};
        return nullptr;
    }
    // The thread gets a raw pointer. The destructor calls close(), which joins the thread before
    // the object goes away. The handshake must come after this line because callOn waits for the
    // receiver to deliver replies.
    c->receiver_ = std::thread([raw = c.get()] { raw->receiverLoop(); });
    if (!c->handshake(deadline, err)) {
        c->close();
        return nullptr;
    }
    return c;
}

// close() joins the receiver before the descriptor is closed, so the thread is gone before the
// descriptor number can be reused.
Connection::~Connection() {
    close();
    ::close(fd_);
}

RequestHeader Connection::header(uint32_t requestId, uint32_t timeoutHint) const {
    RequestHeader h;
    {
        // authToken_ is read under mu_ because handshake replaces it once the session is created.
        std::lock_guard lk(mu_);
        h.authToken = authToken_;
    }
    h.handle = requestId;
    h.timeoutHint = timeoutHint;
    return h;
}

// Runs the three steps in order, each with what is left of open()'s deadline but at least 1 ms, so
// a spent deadline still gives each step a positive timeout. The first failure returns with err
// set.
bool Connection::handshake(Clock::time_point deadline, Failure& err) {
    Response r;
    auto lifetime = opt_.channelLifetimeMs;
    auto left = [&] { return std::max(1, remainingMs(deadline)); };
    if (!callOn("OPN", type::OpenSecureChannelResponse,
                [&](const RequestHeader& h) { return encodeOpenSecureChannel(h, false, lifetime); }, r, err,
                left()))
        return false;
    {
        std::lock_guard lk(sendMu_);
        // These fields are written under sendMu_ because sendBody reads channel_ under that lock
        // while framing.
        channel_.channelId = r.channelId;
        channel_.tokenId = r.tokenId;
    }
    {
        std::lock_guard lk(mu_);
        // Renewal is scheduled at three quarters of the granted lifetime, with a floor of 1000 ms.
        // Example: 60000 ms renews after 45000 ms; 0 renews after 750 ms.
        uint32_t life = std::max<uint32_t>(r.revisedLifetime, 1000);
        renewAt_ = Clock::now() + std::chrono::milliseconds(life * 3 / 4);
    }

    std::string session = "zelta-estacao-" + std::to_string(::getpid());
    if (!callOn("MSG", type::CreateSessionResponse,
                [&](const RequestHeader& h) {
                    return encodeCreateSession(h, ep_.url, session, opt_.sessionTimeoutMs);
                },
                r, err, left()))
        return false;
    {
        std::lock_guard lk(mu_);
        authToken_ = r.authToken;
        // A revised timeout of 0 falls back to the requested one. receiverLoop uses the value for
        // its tick and housekeeping for keep-alive timing.
        revisedSessionMs_ = r.revisedSessionTimeout > 0 ? r.revisedSessionTimeout : opt_.sessionTimeoutMs;
    }
    // Servers differ in the anonymous policy id; it comes from the endpoint.
    std::string policy = r.anonymousPolicyId.value_or("anonymous");
    if (!callOn("MSG", type::ActivateSessionResponse,
                [&](const RequestHeader& h) { return encodeActivateSession(h, policy); }, r, err, left()))
        return false;
    // sessionActive_ lets housekeeping send keep-alive reads and lets close() send CloseSession.
    std::lock_guard lk(mu_);
    sessionActive_ = true;
    return true;
}

bool Connection::call(uint32_t expectType, const RequestBuilder& build, Response& out, Failure& err,
                      int64_t* sentNs) {
    // Ordinary service calls go as MSG with the configured request timeout; sentNs receives the
    // monotonic time right after the send.
    return callOn("MSG", expectType, build, out, err, opt_.requestTimeoutMs, sentNs);
}

bool Connection::callOn(const char* msgType, uint32_t expectType, const RequestBuilder& build, Response& out,
                        Failure& err, int timeoutMs, int64_t* sentNs) {
    // Pending lives on this stack frame and is registered before sending, so a reply that arrives
    // before the wait still finds it. Every exit path removes it from pending_ first, through
    // forget or the erase after the wait.
    Pending p;
    uint32_t id = nextRequestId_++;
    {
        std::lock_guard lk(mu_);
        if (dead_) {
            err = deadWhy_;
            return false;
        }
        pending_[id] = &p;
    }
    auto forget = [&] {
        std::lock_guard lk(mu_);
        pending_.erase(id);
    };
    std::vector<uint8_t> body;
    try {
        body = build(header(id, uint32_t(timeoutMs)));
    } catch (const std::exception& e) {
        forget();
        err = {status::BadEncodingError, e.what()};
        return false;
    }
    // A maxMessageSize of 0 from the server means no check.
    if (server_.maxMessageSize && body.size() > server_.maxMessageSize) {
        forget();
        err = {status::BadRequestTooLarge, "pedido maior que o servidor aceita"};
        return false;
    }
    if (!sendBody(msgType, id, body, err)) {
        forget();
        return false;
    }
    if (sentNs) *sentNs = monotonicNs();
    std::unique_lock lk(mu_);
    // The wait ends when the receiver marks p done, when fail() marks it done and failed, when
    // dead_ is set, or when the timeout runs out.
    bool finished = cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return p.done || dead_; });
    pending_.erase(id);
    if (!p.done) {
        if (finished) {
            err = deadWhy_;
            return false;
        }
        // A server that let a request time out is not trusted further: later
        // calls fail at once instead of each waiting out its own timeout.
        err = {status::BadTimeout, "o servidor não respondeu em " + std::to_string(timeoutMs) + " ms"};
        // mu_ is released first because fail takes it itself.
        lk.unlock();
        fail(err.code, err.text);
        return false;
    }
    lk.unlock();
    // failed covers an abort chunk, an undecodable reply, and a connection that died while
    // waiting.
    if (p.failed) {
        err = p.err;
        return false;
    }
    out = std::move(p.resp);
    if (out.typeId == type::ServiceFault || status::isBad(out.serviceResult)) {
        err = {out.serviceResult, "o servidor recusou o pedido: " + statusText(out.serviceResult)};
        // Masking off the low 16 bits compares only the code, so a session error that carries info
        // bits still matches.
        switch (out.serviceResult & 0xFFFF0000u) {
        case status::BadSessionIdInvalid:
        case status::BadSessionClosed:
        case status::BadSessionNotActivated:
        case status::BadSecureChannelIdInvalid:
        case status::BadSecureChannelClosed:
            // The server forgot us (restarted, or our session expired):
            // nothing more can succeed on this connection.
            fail(err.code, "o servidor não reconhece mais a sessão: " + statusText(out.serviceResult));
            break;
        default:
            break;
        }
        return false;
    }
    if (out.typeId != expectType) {
        err = {status::BadUnexpectedError, "resposta de tipo inesperado " + std::to_string(out.typeId)};
        return false;
    }
    return true;
}

bool Connection::sendBody(const char* msgType, uint32_t requestId, const std::vector<uint8_t>& body, Failure& err) {
    // sendMu_ is held across framing and all chunk sends, so chunks of two messages never
    // interleave on the socket. Here mu_ is taken inside sendMu_, and that order must be kept.
    std::lock_guard lk(sendMu_);
    if (deadFlag_) {
        std::lock_guard l2(mu_);
        err = deadWhy_;
        return false;
    }
    std::vector<std::vector<uint8_t>> chunks;
    try {
        // Chunks are sized to the smaller of the server's receive buffer and this side's send
        // buffer.
        size_t chunkSize = std::min<size_t>(server_.receiveBufferSize, TransportLimits{}.sendBufferSize);
        chunks = frameMessage(msgType, channel_, requestId, body, chunkSize);
    } catch (const std::exception& e) {
        err = {status::BadEncodingError, e.what()};
        return false;
    }
    // A maxChunkCount of 0 means no limit.
    if (server_.maxChunkCount && chunks.size() > server_.maxChunkCount) {
        err = {status::BadRequestTooLarge, "pedido com blocos demais para o servidor"};
        return false;
    }
    for (const auto& c : chunks) {
        if (!sendAll(fd_, c)) {
            int e = errno;
            err = {e == EAGAIN || e == EWOULDBLOCK ? status::BadTimeout : status::BadCommunicationError,
                   "falha ao enviar: " + std::string(std::strerror(e))};
            // After a failed chunk the stream may hold part of a message, so the whole connection
            // is failed.
            fail(err.code, err.text);
            return false;
        }
    }
    std::lock_guard l2(mu_);
    // Every successful send counts as session activity for the keep-alive timer in housekeeping.
    lastSend_ = Clock::now();
    return true;
}

void Connection::sendInternal(Internal kind, const std::vector<uint8_t>& body, uint32_t requestId) {
    {
        // The kind is recorded before sending so the receiver can classify a reply that arrives at
        // once. On a failed send the entry is removed and the error is dropped here. Renewals go
        // as OPN, the rest as MSG.
        std::lock_guard lk(mu_);
        internal_[requestId] = kind;
    }
    Failure err;
    if (!sendBody(kind == Internal::Renew ? "OPN" : "MSG", requestId, body, err)) {
        std::lock_guard lk(mu_);
        internal_.erase(requestId);
    }
}

void Connection::fail(uint32_t code, const std::string& text) {
    DeadHandler onDead;
    Failure why{code, text};
    {
        std::lock_guard lk(mu_);
        // failing_ lets only the first caller proceed; later and concurrent calls return at once.
        if (dead_ || failing_) return;
        failing_ = true;
        onDead = onDead_;
    }
    // The owner hears first, so a caller woken below already finds the
    // link marked down.
    if (onDead) onDead(why);
    {
        std::lock_guard lk(mu_);
        dead_ = true;
        deadFlag_ = true;
        deadWhy_ = why;
        // Each entry points at a caller's stack Pending; marking it failed and notifying cv_ wakes
        // that caller with the reason.
        for (auto& [id, p] : pending_) {
            p->done = true;
            p->failed = true;
            p->err = deadWhy_;
        }
    }
    cv_.notify_all();
    // Wakes the receiver and makes any blocked send return.
    ::shutdown(fd_, SHUT_RDWR);
}

void Connection::setDeadHandler(DeadHandler h) {
    Failure why;
    {
        std::lock_guard lk(mu_);
        // The handler is stored only while the connection is alive. Otherwise it runs at once on
        // this thread, with the recorded reason or a generic one while fail() is still in
        // progress.
        if (!dead_ && !failing_) {
            onDead_ = std::move(h);
            return;
        }
        why = dead_ ? deadWhy_ : Failure{status::BadCommunicationError, "conexão falhando"};
    }
    if (h) h(why);
}

double Connection::revisedSessionTimeoutMs() const {
    std::lock_guard lk(mu_);
    return revisedSessionMs_;
}

bool Connection::healthy(Failure* why) const {
    // deadFlag_ is atomic, so the healthy path takes no lock; mu_ is needed only to copy the
    // reason.
    if (!deadFlag_.load(std::memory_order_acquire)) return true;
    if (why) {
        std::lock_guard lk(mu_);
        *why = deadWhy_;
    }
    return false;
}

uint32_t Connection::tokenId() const {
    std::lock_guard lk(sendMu_);
    return channel_.tokenId;
}

void Connection::setChangeHandler(ChangeHandler h) {
    std::lock_guard lk(mu_);
    onChange_ = std::move(h);
}

void Connection::addSubscription(double keepAlivePeriodMs) {
    {
        std::lock_guard lk(mu_);
        // The first subscription resets lastPublishReply_, so the silence check in housekeeping
        // measures from now rather than from an old reply. keepAliveMs_ keeps the largest period
        // seen.
        if (subscriptions_++ == 0) lastPublishReply_ = Clock::now();
        keepAliveMs_ = std::max(keepAliveMs_, keepAlivePeriodMs);
    }
    ensurePublishes();
}

void Connection::removeSubscription() {
    std::lock_guard lk(mu_);
    // Extra calls leave the count at zero.
    if (subscriptions_ > 0) --subscriptions_;
}

void Connection::ensurePublishes() {
    // Tops up outstanding Publish requests to publishTarget_, one per pass. It stops when the
    // connection is dead, no subscriptions remain, or the target is reached.
    for (;;) {
        std::vector<SubscriptionAck> acks;
        uint32_t hint;
        {
            std::lock_guard lk(mu_);
            if (dead_ || subscriptions_ == 0 || publishOutstanding_ >= publishTarget_) return;
            ++publishOutstanding_;
            // Swapping acks_ out under mu_ puts each acknowledgement in exactly one Publish
            // request.
            acks.swap(acks_);
            // Shorter than the keep-alive period would be answered BadTimeout.
            hint = uint32_t(keepAliveMs_ * 3 + opt_.requestTimeoutMs);
        }
        uint32_t id = nextRequestId_++;
        auto body = encodePublish(header(id, hint), acks);
        sendInternal(Internal::Publish, body, id);
    }
}

void Connection::receiverLoop() {
    const size_t cap = TransportLimits{}.receiveBufferSize;
    // Twice the maximum chunk size, so a partial chunk kept at the front plus a new read fit.
    // housekeeping runs after every wake, whether a read or a timeout.
    std::vector<uint8_t> in(cap * 2);
    size_t len = 0;
    while (!stop_ && !deadFlag_) {
        int tick = kTickMs;
        {
            // Fine enough for the session keep-alive of a short granted timeout.
            std::lock_guard lk(mu_);
            // The tick is a sixth of the session timeout, clamped to 20 to 200 ms. Example: a 600
            // ms session gives 100 ms, and 60000 ms gives 200 ms.
            if (revisedSessionMs_ > 0) tick = std::clamp(int(revisedSessionMs_ / 6), 20, kTickMs);
        }
        pollfd pf[2] = {{fd_, POLLIN, 0}, {opt_.cancelFd, POLLIN, 0}};
        int ready = poll(pf, opt_.cancelFd >= 0 ? 2 : 1, tick);
        if (ready > 0 && opt_.cancelFd >= 0 && pf[1].revents) {
            fail(kCancelled.code, kCancelled.text);
            break;
        }
        if (ready < 0 && errno != EINTR) {
            fail(status::BadCommunicationError, std::strerror(errno));
            break;
        }
        if (ready > 0) {
            // Reads into the free space after the bytes still held from the last round.
            ssize_t got = recv(fd_, in.data() + len, in.size() - len, 0);
            if (got == 0) {
                fail(status::BadConnectionClosed, "o servidor fechou a conexão");
                break;
            }
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                if (errno == ECONNRESET) fail(status::BadConnectionClosed, "o servidor derrubou a conexão");
                else fail(status::BadCommunicationError, std::string("falha ao receber: ") + std::strerror(errno));
                break;
            }
            len += size_t(got);
            size_t at = 0;
            try {
                while (len - at >= kHeaderSize && !deadFlag_) {
                    ChunkHeader h = parseChunkHeader(in.data() + at, uint32_t(cap));
                    // An incomplete chunk stays in the buffer until more bytes arrive.
                    if (len - at < h.size) break;
                    handleChunk(in.data() + at, h.size);
                    at += h.size;
                }
            } catch (const DecodeError& e) {
                fail(status::BadDecodingError, std::string("mensagem malformada do servidor: ") + e.what());
                break;
            }
            // The unconsumed tail moves to the front for the next read.
            std::memmove(in.data(), in.data() + at, len - at);
            len -= at;
        }
        housekeeping(Clock::now());
    }
}

void Connection::handleChunk(const uint8_t* p, size_t n) {
    ChunkHeader h = parseChunkHeader(p, uint32_t(n));
    // An ERR message from the server ends the connection with its code and reason.
    if (isType(h, "ERR")) {
        ErrorMessage e = decodeErrorMessage(p + kHeaderSize, n - kHeaderSize);
        fail(e.code ? e.code : status::BadCommunicationError, "o servidor encerrou o canal: " + statusText(e.code) +
                                                                  (e.reason.empty() ? "" : " " + e.reason));
        return;
    }
    if (!isType(h, "MSG") && !isType(h, "OPN") && !isType(h, "CLO"))
        throw DecodeError("mensagem de transporte fora de hora");
    // The assembler returns a message only when its final chunk has arrived.
    auto m = assembler_.feed(p, n);
    if (m) handleMessage(*m);
}

void Connection::handleMessage(const MessageAssembler::Message& m) {
    // Throwing lets receiverLoop's catch fail the connection.
    if (m.type == 'C') throw DecodeError("o servidor fechou o canal seguro");
    Internal kind{};
    bool isInternal = false;
    {
        std::lock_guard lk(mu_);
        auto it = internal_.find(m.requestId);
        // The entry is erased on the first reply, so a repeated id no longer counts as internal
        // and goes to the pending_ lookup.
        if (it != internal_.end()) {
            kind = it->second;
            isInternal = true;
            internal_.erase(it);
        }
    }
    Response r;
    Failure f;
    bool ok = true;
    int64_t receivedNs = 0;
    // An abort chunk ends the message in error; the server's code is used when the body decodes.
    if (m.type == 'A') {
        ok = false;
        try {
            ErrorMessage e = decodeErrorMessage(m.body.data(), m.body.size());
            f = {e.code ? e.code : status::BadCommunicationError, "resposta abortada pelo servidor: " + statusText(e.code)};
        } catch (const DecodeError&) {
            f = {status::BadCommunicationError, "resposta abortada pelo servidor"};
        }
    } else {
        try {
            r = decodeResponse(m.body.data(), m.body.size());
            receivedNs = monotonicNs();
            // After a good OpenSecureChannel response, from the first open or a renewal, the
            // assembler is given the channel id.
            if (m.type == 'O' && r.typeId == type::OpenSecureChannelResponse && status::isGood(r.serviceResult))
                assembler_.expectChannel(r.channelId);
        } catch (const DecodeError& e) {
            ok = false;
            f = {status::BadDecodingError, std::string("resposta malformada: ") + e.what()};
        }
    }
    if (isInternal) {
        handleInternal(kind, ok ? &r : nullptr, ok ? nullptr : &f, receivedNs);
        return;
    }
    {
        std::lock_guard lk(mu_);
        auto it = pending_.find(m.requestId);
        if (it == pending_.end()) return;  // its caller already gave up
        Pending* p = it->second;
        p->done = true;
        p->failed = !ok;
        if (ok) p->resp = std::move(r);
        else p->err = f;
    }
    cv_.notify_all();
}

// Each reply to a connection-issued request is handled here. A failed renewal or keep-alive fails
// the connection. A good renewal installs the new token and reschedules by the same rule as
// handshake.
void Connection::handleInternal(Internal kind, const Response* r, const Failure* f, int64_t receivedNs) {
    switch (kind) {
    case Internal::Renew: {
        if (!r || r->typeId != type::OpenSecureChannelResponse || status::isBad(r->serviceResult)) {
            fail(r ? r->serviceResult : f->code, "falha ao renovar o canal seguro");
            return;
        }
        {
            std::lock_guard lk(sendMu_);
            // The token is set under sendMu_ so the next framed message uses it.
            channel_.tokenId = r->tokenId;
        }
        std::lock_guard lk(mu_);
        renewPending_ = false;
        uint32_t life = std::max<uint32_t>(r->revisedLifetime, 1000);
        renewAt_ = Clock::now() + std::chrono::milliseconds(life * 3 / 4);
        ++renewals_;
        return;
    }
    case Internal::KeepAlive:
        {
            std::lock_guard lk(mu_);
            keepAlivePending_ = false;
        }
        if (!r || status::isBad(r->serviceResult))
            fail(r ? r->serviceResult : f->code, "a sessão não respondeu à verificação periódica");
        return;
    case Internal::Publish:
        break;
    }
    ChangeHandler handler;
    {
        std::lock_guard lk(mu_);
        // Every Publish reply frees one outstanding slot, whatever its result.
        --publishOutstanding_;
    }
    if (!r) {
        // Undecodable notifications: the cached values can no longer be trusted.
        fail(f->code, f->text);
        return;
    }
    uint32_t sr = r->serviceResult;
    if (r->typeId == type::ServiceFault || status::isBad(sr)) {
        std::unique_lock lk(mu_);
        if (sr == status::BadTimeout) {
            // Answered for want of data within the hint; ask again.
        } else if (sr == status::BadTooManyPublishRequests) {
            // Lowers the target to the requests still outstanding, at least 1, so ensurePublishes
            // stops adding. Example: 2 still outstanding gives a target of 2.
            publishTarget_ = std::max(1, publishOutstanding_);
            return;
        } else if (sr == status::BadNoSubscription && subscriptions_ == 0) {
            return;
        } else {
            lk.unlock();
            fail(sr, "o servidor encerrou a assinatura: " + statusText(sr));
            return;
        }
    } else if (r->typeId == type::PublishResponse) {
        std::lock_guard lk(mu_);
        lastPublishReply_ = Clock::now();
        // Only data notifications are queued for acknowledgement; keep-alive replies are not.
        if (!r->keepAlive) acks_.push_back({r->subscriptionId, r->sequenceNumber});
        handler = onChange_;
    }
    // A non-zero statusChange means the subscription ended on the server.
    if (r->statusChange) {
        fail(r->statusChange, "a assinatura terminou no servidor: " + statusText(r->statusChange));
        return;
    }
    // The handler runs without mu_ held. ensurePublishes then replaces the request just answered,
    // also after a BadTimeout answer.
    if (handler) handler(r->subscriptionId, r->changes, receivedNs);
    ensurePublishes();
}

void Connection::housekeeping(Clock::time_point now) {
    bool renew = false, keepAlive = false, stale = false;
    {
        // Decisions are made under mu_ and the actions run after it is released, because sending
        // takes sendMu_ and fail takes mu_.
        std::lock_guard lk(mu_);
        if (dead_) return;
        // renewAt_ stays at its zero value until handshake schedules the first renewal.
        if (!renewPending_ && renewAt_ != Clock::time_point{} && now >= renewAt_) {
            renewPending_ = true;
            renew = true;
        }
        // The server's revised timeout counts; a third of it leaves room for
        // a slow answer. Publish requests are activity too, but their
        // keep-alive period may be longer than the session timeout.
        double sessionMs = revisedSessionMs_ > 0 ? revisedSessionMs_ : opt_.sessionTimeoutMs;
        keepAlive = sessionActive_ && !keepAlivePending_ &&
                    now - lastSend_ > std::chrono::milliseconds(int64_t(sessionMs / 3));
        if (keepAlive) {
            keepAlivePending_ = true;
            keepAliveSentAt_ = now;
        } else if (keepAlivePending_ && now - keepAliveSentAt_ > std::chrono::milliseconds(opt_.requestTimeoutMs)) {
            stale = true;
        }
    }
    if (stale) {
        fail(status::BadTimeout, "o servidor não respondeu à verificação periódica da sessão");
        return;
    }
    {
        std::unique_lock lk(mu_);
        if (subscriptions_ > 0) {
            // Example: a keep-alive period of 10000 ms and a request timeout of 5000 ms allow
            // 25000 ms without any Publish reply.
            auto silence = std::chrono::milliseconds(int64_t(keepAliveMs_ * 2) + opt_.requestTimeoutMs);
            if (now - lastPublishReply_ > silence) {
                lk.unlock();
                fail(status::BadTimeout, "o servidor parou de enviar as notificações da assinatura");
                return;
            }
        }
    }
    if (renew) {
        uint32_t id = nextRequestId_++;
        sendInternal(Internal::Renew, encodeOpenSecureChannel(header(id, opt_.requestTimeoutMs), true,
                                                              opt_.channelLifetimeMs), id);
    }
    if (keepAlive) {
        // Reading the server state counts as activity for the session.
        uint32_t id = nextRequestId_++;
        sendInternal(Internal::KeepAlive,
                     encodeRead(header(id, opt_.requestTimeoutMs), {{NodeId::num(2259), attr::Value, {}}}), id);
    }
    ensurePublishes();
}

void Connection::close() {
    // call_once runs the shutdown once, whether it comes from an explicit close() or the
    // destructor. It closes the session and channel only while the link is alive and a session is
    // active.
    std::call_once(closeOnce_, [this] {
        if (!deadFlag_ && sessionActive_) {
            Response r;
            Failure err;
            // CloseSession waits at most 2000 ms, or less when the request timeout is shorter.
            int t = std::min(opt_.requestTimeoutMs, 2000);
            callOn("MSG", type::CloseSessionResponse,
                   [](const RequestHeader& h) { return encodeCloseSession(h, true); }, r, err, t);
            // CloseSecureChannel has no reply.
            uint32_t id = nextRequestId_++;
            Failure ignored;
            sendBody("CLO", id, encodeCloseSecureChannel(header(id, 0)), ignored);
        }
        stop_ = true;
        // Called after stop_ is set. If the link is still up, pending callers get
        // BadConnectionClosed and the socket shutdown wakes the receiver so the join below
        // returns.
        fail(status::BadConnectionClosed, "conexão encerrada pelo cliente");
        if (receiver_.joinable()) receiver_.join();
    });
}

}  // namespace zelta::opc
