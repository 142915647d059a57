#include "OpcTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

extern char** environ;

namespace opctest {

namespace {

int listenLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0)
        throw std::runtime_error("listen failed");
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

void notifyFd(int eventFd) {
    uint64_t one = 1;
    (void)!write(eventFd, &one, sizeof one);
}

int connectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::vector<uint8_t> garbage(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> b(n);
    for (auto& c : b) c = uint8_t(rng());
    return b;
}

}  // namespace

// --- PlcSim -----------------------------------------------------------------

PlcSim::PlcSim(std::vector<std::string> args) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv = {"node", ZELTA_PLC_SIM, "--port", "0", "--no-exit"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    // The simulator's certificate folder lands in a temporary folder of
    // ours, removed even when the simulator is killed.
    char tmpl[] = "/tmp/opc-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    tmpDir_ = tmpl;
    std::vector<std::string> env = {"TMPDIR=" + tmpDir_};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    if (posix_spawnp(&pid_, "node", &fa, nullptr, cargv.data(), cenv.data()) != 0) throw std::runtime_error("spawn node");
    posix_spawn_file_actions_destroy(&fa);
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    reader_ = std::thread([this, started = std::chrono::steady_clock::now()] {
        std::string buf;
        char chunk[4096];
        for (;;) {
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) break;
            buf.append(chunk, size_t(n));
            size_t nl;
            while ((nl = buf.find('\n')) != std::string::npos) {
                std::lock_guard lk(mu_);
                lines_.push_back(buf.substr(0, nl));
                // Stamped with the test's clock, to line up with what the
                // client saw.
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                 started).count();
                char stamp[32];
                std::snprintf(stamp, sizeof stamp, "[%6lld.%03lld] ", (long long)(ms / 1000), (long long)(ms % 1000));
                log_ += stamp;
                log_.append(buf, 0, nl + 1);
                buf.erase(0, nl + 1);
                cv_.notify_all();
            }
        }
        std::lock_guard lk(mu_);
        eof_ = true;
        cv_.notify_all();
    });
    // node-opcua may take long to start on a loaded machine.
    std::string ready = waitFor("pronto ", 90s);
    if (ready.empty()) {
        // The destructor does not run for an object that never was: end
        // the child and the reader here, or the joinable thread aborts the
        // whole test program.
        const std::string saida = log();
        stop();
        throw std::runtime_error("PLC simulator did not start: " + saida);
    }
    endpoint_ = ready.substr(ready.find("opc.tcp://"));
}

PlcSim::~PlcSim() { stop(); }

void PlcSim::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // It shuts its endpoint down and exits; one that hangs is killed.
        if (!waitExit(5s)) ::kill(pid_, SIGKILL);
        int st;
        waitpid(pid_, &st, 0);
        pid_ = -1;
    }
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (reader_.joinable()) reader_.join();
    if (out_ >= 0) close(out_);
    out_ = -1;
    if (!tmpDir_.empty()) std::filesystem::remove_all(tmpDir_);
    tmpDir_.clear();
}

bool PlcSim::waitExit(std::chrono::milliseconds timeout) {
    int pidFd = int(syscall(SYS_pidfd_open, pid_, 0));
    if (pidFd < 0) return false;
    // Readable once the child has ended; EINTR is retried within the deadline.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd p{pidFd, POLLIN, 0};
    int rc;
    do {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        rc = poll(&p, 1, int(std::max<long long>(0, left.count())));
    } while (rc < 0 && errno == EINTR);
    close(pidFd);
    return rc == 1;
}

int PlcSim::port() const {
    return std::stoi(endpoint_.substr(endpoint_.rfind(':') + 1));
}

void PlcSim::send(const std::string& line) {
    std::string l = line + "\n";
    if (write(in_, l.data(), l.size()) != ssize_t(l.size())) throw std::runtime_error("write to simulator");
}

std::string PlcSim::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lk(mu_);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (!lines_.empty()) {
            std::string l = lines_.front();
            lines_.pop_front();
            if (l.find(text) != std::string::npos) return l;
        }
        if (eof_ || cv_.wait_until(lk, deadline) == std::cv_status::timeout) return {};
    }
}

void PlcSim::skipOutput() {
    std::lock_guard lk(mu_);
    lines_.clear();
}

std::string PlcSim::log() const {
    std::lock_guard lk(mu_);
    return log_;
}

void PlcSim::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int st;
        waitpid(pid_, &st, 0);
        pid_ = -1;
    }
}

int closedPort() {
    int port;
    int fd = listenLoopback(port);
    close(fd);
    return port;
}

// --- BadPeer ----------------------------------------------------------------

BadPeer::BadPeer(Mode mode) : mode_(mode) {
    listen_ = listenLoopback(port_);
    wake_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

BadPeer::~BadPeer() {
    stop_ = true;
    notifyFd(wake_);
    thread_.join();
    for (int c : clients_) close(c);
    close(listen_);
    close(wake_);
}

void BadPeer::run() {
    while (!stop_) {
        pollfd l[2] = {{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(l, 2, -1) < 0 || !(l[0].revents & POLLIN)) continue;
        int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        clients_.push_back(c);
        if (mode_ == Mode::Silent) continue;
        char hello[256];
        // The client's Hello, or the end of the test.
        pollfd p[2] = {{c, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(p, 2, -1) > 0 && (p[0].revents & POLLIN) && read(c, hello, sizeof hello) > 0) {
            std::vector<uint8_t> reply;
            if (mode_ == Mode::Garbage) {
                reply = garbage(300, 7);
            } else if (mode_ == Mode::AckThenSilent) {
                // Version 0, 64 KiB buffers, no message or chunk limits.
                const uint8_t ack[] = {'A', 'C', 'K', 'F', 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                       0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                reply.assign(ack, ack + sizeof ack);
            } else {
                // An ACK that announces 28 bytes and stops after 12.
                const uint8_t ack[] = {'A', 'C', 'K', 'F', 28, 0, 0, 0, 0, 0, 0, 0};
                reply.assign(ack, ack + sizeof ack);
            }
            (void)!write(c, reply.data(), reply.size());
        }
    }
}

// --- FaultProxy -------------------------------------------------------------

FaultProxy::FaultProxy(int serverPort, int delayMs) : serverPort_(serverPort), delayMs_(delayMs) {
    listen_ = listenLoopback(port_);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

FaultProxy::~FaultProxy() {
    stop_ = true;
    wake();
    thread_.join();
    close(listen_);
    close(wake_);
}

void FaultProxy::wake() {
    notifyFd(wake_);
}

void FaultProxy::setMode(Mode m) {
    mode_ = m;
    wake();
}

bool FaultProxy::waitConnections(int n, std::chrono::milliseconds timeout) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, timeout, [&] { return accepted_ >= n; });
}

void FaultProxy::run() {
    struct Pair {
        int client, server;
    };
    struct Held {
        std::chrono::steady_clock::time_point due;
        int to;
        std::vector<uint8_t> bytes;
    };
    std::vector<Pair> pairs;
    std::deque<Held> held;  // Delay mode: in arrival order, so due in order
    std::vector<uint8_t> buf(65536);
    while (!stop_) {
        auto now = std::chrono::steady_clock::now();
        while (!held.empty() && held.front().due <= now) {
            (void)!write(held.front().to, held.front().bytes.data(), held.front().bytes.size());
            held.pop_front();
        }
        // Until something arrives, the next held piece is due, or the test
        // stops the proxy or changes its mode.
        int waitMs = -1;
        if (!held.empty())
            waitMs = int(std::max<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - now).count() + 1, 1));
        std::vector<pollfd> fds{{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
        for (auto& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), waitMs) < 0) continue;
        if (fds[1].revents & POLLIN) {
            uint64_t n;
            (void)!read(wake_, &n, sizeof n);
        }
        // fds[2 + 2i] and fds[3 + 2i] belong to pairs[i] as polled: the pass
        // builds the next list aside, and new connections join it afterwards.
        Mode mode = mode_;
        std::vector<Pair> kept;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const Pair& p = pairs[i];
            bool drop = mode == Mode::Close;
            for (int side = 0; side < 2 && !drop; ++side) {
                const pollfd& f = fds[2 + 2 * i + size_t(side)];
                if (!(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                int from = side == 0 ? p.client : p.server;
                int to = side == 0 ? p.server : p.client;
                ssize_t n = read(from, buf.data(), buf.size());
                if (n <= 0) {
                    drop = true;
                    break;
                }
                if (mode == Mode::Silent) continue;  // swallowed both ways
                if (mode == Mode::Delay && side == 1) {
                    held.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs_), to,
                                    std::vector<uint8_t>(buf.begin(), buf.begin() + n)});
                    continue;
                }
                if (mode == Mode::Garbage && side == 1) {
                    auto g = garbage(size_t(n), uint32_t(n));
                    (void)!write(to, g.data(), g.size());
                    continue;
                }
                (void)!write(to, buf.data(), size_t(n));
            }
            if (drop) {
                held.erase(std::remove_if(held.begin(), held.end(), [&](const Held& h) { return h.to == p.client; }),
                           held.end());
                close(p.client);
                close(p.server);
            } else {
                kept.push_back(p);
            }
        }
        pairs = std::move(kept);
        if (fds[0].revents & POLLIN) {
            int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            int s = c >= 0 ? connectLoopback(serverPort_) : -1;
            if (s >= 0) pairs.push_back({c, s});
            else if (c >= 0) close(c);
            if (c >= 0) {
                std::lock_guard lk(mu_);
                ++accepted_;
                cv_.notify_all();
            }
            // A connection that comes in while the mode is Close is cut on
            // the next pass, without waiting for it to say something.
            if (mode_ == Mode::Close) wake();
        }
    }
    for (auto& p : pairs) {
        close(p.client);
        close(p.server);
    }
}

}  // namespace opctest
