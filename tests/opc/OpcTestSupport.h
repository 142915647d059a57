// Test helpers: the PLC simulator as a child process, and loopback peers that
// misbehave (silent, garbage, a proxy that can freeze, corrupt or cut). The
// tests wait on what these report (the simulator's output, the proxy's
// connections), never for a fixed time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace opctest {

using namespace std::chrono_literals;

// node tools/plc-sim/plc-sim.js on a free port, driven through its stdin.
class PlcSim {
public:
    explicit PlcSim(std::vector<std::string> args = {});
    ~PlcSim();
    const std::string& endpoint() const { return endpoint_; }
    int port() const;
    // Sends one input line (a PLC string or a directive).
    void send(const std::string& line);
    // Waits for an output line containing text; returns it or "".
    // Lines before it are passed over: later calls see only newer output.
    std::string waitFor(const std::string& text, std::chrono::milliseconds timeout = 10s);
    // Passes over the output so far: the next waitFor sees only what the
    // simulator says from now on (a line left by an earlier box cannot
    // answer for the next one).
    void skipOutput();
    // Everything the simulator printed so far, one line each, for a failed
    // test to show.
    std::string log() const;
    void kill();  // SIGKILL, as a crashed PLC server
    pid_t pid() const { return pid_; }

private:
    // Waits for the child to end (pidfd); false at the deadline.
    bool waitExit(std::chrono::milliseconds timeout);
    // Ends the child and the reader; the destructor's work, also for a
    // simulator that never started.
    void stop();
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string endpoint_;
    std::string tmpDir_;
    std::thread reader_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::string> lines_;  // not yet passed over by waitFor
    std::string log_;
    bool eof_ = false;
};

// A TCP port with nothing listening (bound, then closed).
int closedPort();

// Accepts connections on loopback; answers each first read as mode says.
class BadPeer {
public:
    // AckThenSilent answers Hello properly and then never says a word.
    enum class Mode { Silent, Garbage, Truncated, AckThenSilent };
    explicit BadPeer(Mode mode);
    ~BadPeer();
    std::string endpoint() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }

private:
    void run();
    Mode mode_;
    int listen_ = -1;
    int port_ = 0;
    int wake_ = -1;  // eventfd: stop
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<int> clients_;
};

// Forwards between the library and a real server until told to misbehave.
class FaultProxy {
public:
    // Delay holds each piece the server sends for delayMs before passing it on.
    enum class Mode { Forward, Silent, Garbage, Close, Delay };
    explicit FaultProxy(int serverPort, int delayMs = 0);
    ~FaultProxy();
    std::string endpoint() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }
    // Takes effect at once, also on connections with nothing to forward
    // (Close cuts an idle connection).
    void setMode(Mode m);
    // Waits until n connections in all have come in. The library opens a
    // new one only after it has given the previous one up, so the second
    // proves the link was taken down.
    bool waitConnections(int n, std::chrono::milliseconds timeout = 20s);

private:
    void run();
    void wake();
    int serverPort_;
    int delayMs_;
    int listen_ = -1;
    int port_ = 0;
    int wake_ = -1;  // eventfd: stop or a new mode
    std::atomic<Mode> mode_{Mode::Forward};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    int accepted_ = 0;
};

}  // namespace opctest
