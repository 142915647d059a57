// The link over time: waiting for changes, cancelling and disconnecting
// under other threads, and the repair after a server restart, a server that
// freezes and a server that grants a short session timeout.
#include "OpcClient.h"
#include "OpcTestSupport.h"

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>

using namespace opctest;

namespace {

constexpr int kTimeoutMs = 1000;
const char* kIdent = "ns=1;s=Esteira.Identificador";
const char* kConfirm = "ns=1;s=Esteira.Confirmacao";
const char* kData5 = "ns=1;s=Esteira.Dados[5]";
const char* kData6 = "ns=1;s=Esteira.Dados[6]";

std::string lastError() {
    char text[512];
    uint32_t code = GetOPCLastError(text, sizeof text);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X ", code);
    return hex + std::string(text);
}

int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Conn {
    int conn = -1, group = -1, ident = -1, confirm = -1, data5 = -1, data6 = -1;
    Conn(const std::string& endpoint, bool buffered) {
        conn = ConnectOPC("", endpoint.c_str(), buffered ? -1 : 0);
        group = AddOPCGroup(conn, "", nullptr, nullptr);
        ident = AddOPCItem(conn, group, kIdent);
        confirm = AddOPCItem(conn, group, kConfirm);
        data5 = AddOPCItem(conn, group, kData5);
        data6 = AddOPCItem(conn, group, kData6);
    }
    ~Conn() {
        if (conn > 0) DisconnectOPC(conn);
    }
    bool ready() const { return data6 > 0; }
    // Takes in the first values, so every mark starts clear.
    void settle() {
        for (int item : {ident, confirm, data5, data6}) {
            EXPECT_EQ(wait(item, 5000), OPC_WAIT_CHANGED);
            read(item);
        }
    }
    int wait(int item, int ms) { return WaitOPCItemChange(conn, group, item, ms); }
    // Reads and returns the quality; -1 when the read failed.
    int read(int item, OpcVariant* v = nullptr) {
        OpcVariant local{};
        int32_t q = -1;
        return ReadOPCItem(conn, group, item, v ? v : &local, nullptr, &q) ? q : -1;
    }
    int64_t integer(int item) {
        OpcVariant v{};
        EXPECT_EQ(read(item, &v), OPC_QUALITY_GOOD) << lastError();
        return v.integer;
    }
    bool write(int item, const char* text) {
        OpcVariant v{};
        v.type = OPC_TEXT;
        std::snprintf(v.text, sizeof v.text, "%s", text);
        return WriteOPCItem(conn, group, item, &v, 0) == 1;
    }
    int state() const { return GetOPCConnectionState(conn); }
};

class OpcWait : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetOPCTimeouts(3000, 0);
        sim = new PlcSim();
    }
    static void TearDownTestSuite() { delete sim; }
    static PlcSim* sim;
};
PlcSim* OpcWait::sim = nullptr;

TEST_F(OpcWait, EachChangeWakesTheWaiterOnceAndReadingClearsIt) {
    Conn c(sim->endpoint(), true);
    ASSERT_TRUE(c.ready()) << lastError();
    // The first value after AddOPCItem is a change; unread it stays one.
    EXPECT_EQ(c.wait(c.data5, 5000), OPC_WAIT_CHANGED);
    EXPECT_EQ(c.wait(c.data5, 0), OPC_WAIT_CHANGED);
    EXPECT_EQ(c.wait(c.data6, 5000), OPC_WAIT_CHANGED);
    c.read(c.data5);
    c.read(c.data6);
    EXPECT_EQ(c.wait(c.data5, 100), OPC_WAIT_TIMEOUT);

    // A waiter already waiting when the PLC changes the value wakes with
    // it; the other item's mark stays clear.
    for (int code : {65, 66}) {
        int rc = -99;
        std::promise<void> waiting;
        std::thread waiter([&] {
            waiting.set_value();
            rc = c.wait(c.data5, 10000);
        });
        waiting.get_future().wait();
        sim->send("!set 5 " + std::to_string(code));
        waiter.join();
        EXPECT_EQ(rc, OPC_WAIT_CHANGED);
        EXPECT_EQ(c.integer(c.data5), code);
        EXPECT_EQ(c.wait(c.data5, 0), OPC_WAIT_TIMEOUT);
        EXPECT_EQ(c.wait(c.data6, 0), OPC_WAIT_TIMEOUT);
    }

    // Diagnostic times: the change just seen and a write just made.
    int64_t changeNs = 0, writeNs = 0;
    ASSERT_EQ(GetOPCItemTimes(c.conn, c.group, c.data5, &changeNs, &writeNs), 1);
    EXPECT_GT(changeNs, 0);
    EXPECT_LE(changeNs, nowNs());
    EXPECT_EQ(writeNs, 0);
    int64_t before = nowNs();
    ASSERT_TRUE(c.write(c.confirm, "1")) << lastError();
    ASSERT_EQ(GetOPCItemTimes(c.conn, c.group, c.confirm, &changeNs, &writeNs), 1);
    EXPECT_GE(writeNs, before);
    EXPECT_LE(writeNs, nowNs());
}

TEST_F(OpcWait, WaitNeedsABufferedConnectionAndKnownHandles) {
    Conn buffered(sim->endpoint(), true), direct(sim->endpoint(), false);
    ASSERT_TRUE(buffered.ready() && direct.ready()) << lastError();
    struct Case {
        const char* what;
        int conn, group, item;
    };
    const Case cases[] = {
        {"unbuffered connection", direct.conn, direct.group, direct.ident},
        {"unknown item", buffered.conn, buffered.group, buffered.data6 + 100},
        {"item of another group", buffered.conn, buffered.group + 1, buffered.ident},
        {"unknown connection", 9999, buffered.group, buffered.ident},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaitOPCItemChange(c.conn, c.group, c.item, 1000), OPC_WAIT_FAILED) << c.what;
        EXPECT_NE(GetOPCLastError(nullptr, 0), 0u) << c.what;
    }
    EXPECT_EQ(GetOPCConnectionState(buffered.conn), OPC_LINK_UP);
    EXPECT_EQ(GetOPCConnectionState(direct.conn), OPC_LINK_UP);
    EXPECT_EQ(GetOPCConnectionState(9999), -1);
    EXPECT_EQ(CancelOPCWait(9999), 0);
    // No repair yet; the reconnection wait works on both kinds of link.
    for (int conn : {buffered.conn, direct.conn}) {
        EXPECT_EQ(GetOPCReconnectCount(conn), 0);
        int32_t seen = 7;
        EXPECT_EQ(WaitOPCReconnect(conn, &seen, 0), OPC_WAIT_TIMEOUT);
        EXPECT_EQ(seen, 0);
    }
    int32_t seen = 0;
    EXPECT_EQ(GetOPCReconnectCount(9999), -1);
    EXPECT_EQ(WaitOPCReconnect(9999, &seen, 0), OPC_WAIT_FAILED);
    EXPECT_EQ(WaitOPCReconnect(buffered.conn, nullptr, 0), OPC_WAIT_FAILED);
    int64_t t = 0;
    EXPECT_EQ(GetOPCItemTimes(buffered.conn, buffered.group, 9999, &t, &t), 0);
}

TEST_F(OpcWait, CancelWakesWaitersAndLaterWaitsReturnAtOnce) {
    Conn c(sim->endpoint(), true);
    ASSERT_TRUE(c.ready()) << lastError();
    c.settle();
    int a = -99, b = -99;
    // Cancelled before or while they wait, both see CANCELLED: the cancel
    // holds for later waits too.
    std::latch started(2);
    std::thread w1([&] {
        started.count_down();
        a = c.wait(c.ident, -1);
    });
    std::thread w2([&] {
        started.count_down();
        b = c.wait(c.data5, 60000);
    });
    started.wait();
    EXPECT_EQ(CancelOPCWait(c.conn), 1);
    w1.join();
    w2.join();
    EXPECT_EQ(a, OPC_WAIT_CANCELLED);
    EXPECT_EQ(b, OPC_WAIT_CANCELLED);
    // Even an item with an unread change: the connection is being let go.
    sim->send("!set 6 90");
    ASSERT_FALSE(sim->waitFor("Dados[6] = \"90\"").empty());
    EXPECT_EQ(c.wait(c.data6, -1), OPC_WAIT_CANCELLED);
    // The link's upkeep is not the reader's wait: a caller that repeats
    // itself after reconnections still sleeps until one comes.
    int32_t seen = 0;
    EXPECT_EQ(WaitOPCReconnect(c.conn, &seen, 50), OPC_WAIT_TIMEOUT);
    // Reads and writes go on as before.
    EXPECT_EQ(c.read(c.ident), OPC_QUALITY_GOOD) << lastError();
    EXPECT_TRUE(c.write(c.confirm, "1")) << lastError();
}

// The station's main thread disconnects while the automation thread is
// inside a read or a wait: those calls end, with failure or CANCELLED.
TEST_F(OpcWait, DisconnectUnderReadersAndWaiters) {
    for (int round = 0; round < 3; ++round) {
        Conn buffered(sim->endpoint(), true), direct(sim->endpoint(), false);
        ASSERT_TRUE(buffered.ready() && direct.ready()) << lastError();
        buffered.settle();
        std::atomic<int> waitRc{-99}, reconnectRc{-99};
        std::atomic<bool> readerStopped{false}, directStopped{false};
        // Each round lets the readers make more requests first, so the
        // disconnect meets them at different points.
        std::atomic<int> reads{0};
        std::latch going(4);
        std::thread waiter([&] {
            going.count_down();
            waitRc = buffered.wait(buffered.ident, -1);
        });
        std::thread reconnectWaiter([&] {
            int32_t seen = 0;
            going.count_down();
            reconnectRc = WaitOPCReconnect(direct.conn, &seen, -1);
        });
        // The buffered reader asks the server as well, which paces it.
        std::thread reader([&] {
            bool first = true;
            OpcVariant v{};
            while (buffered.read(buffered.data5) >= 0 &&
                   ReadOPCItemsDirect(buffered.conn, buffered.group, 1, &buffered.data5, &v, nullptr) == 1) {
                ++reads;
                if (first) going.count_down();
                first = false;
                reads.notify_all();
            }
            if (first) going.count_down();
            readerStopped = true;
            reads.fetch_add(1000);
            reads.notify_all();
        });
        std::thread directReader([&] {
            bool first = true;
            while (direct.read(direct.data5) >= 0) {
                if (first) going.count_down();
                first = false;
            }
            if (first) going.count_down();
            directStopped = true;
        });
        going.wait();
        for (int seen = reads.load(); seen < 5 * round; seen = reads.load()) reads.wait(seen);
        EXPECT_EQ(DisconnectOPC(buffered.conn), 1) << lastError();
        EXPECT_EQ(DisconnectOPC(direct.conn), 1) << lastError();
        waiter.join();
        reconnectWaiter.join();
        reader.join();
        directReader.join();
        EXPECT_EQ(waitRc, OPC_WAIT_CANCELLED);
        // Cancelled when it was asleep, failed when it came after the close.
        EXPECT_TRUE(reconnectRc == OPC_WAIT_CANCELLED || reconnectRc == OPC_WAIT_FAILED) << reconnectRc;
        EXPECT_TRUE(readerStopped && directStopped);
        EXPECT_EQ(buffered.wait(buffered.ident, 0), OPC_WAIT_FAILED);
        EXPECT_EQ(buffered.state(), -1);
        buffered.conn = direct.conn = -1;
    }
}

// The PLC server goes away and comes back on the same port: the library
// reconnects by itself and the caller's handles work again.
TEST(OpcRepair, ServerRestartedOnTheSamePort) {
    SetOPCTimeouts(kTimeoutMs, 0);
    auto sim = std::make_unique<PlcSim>();
    const int port = sim->port();
    Conn buffered(sim->endpoint(), true), direct(sim->endpoint(), false);
    ASSERT_TRUE(buffered.ready() && direct.ready()) << lastError();
    ASSERT_EQ(buffered.wait(buffered.data5, 5000), OPC_WAIT_CHANGED);
    buffered.read(buffered.data5);

    sim->kill();
    // A request to the dead server fails once the library has seen the
    // connection end, and then the link is down.
    OpcVariant dead{};
    EXPECT_EQ(ReadOPCItemsDirect(buffered.conn, buffered.group, 1, &buffered.data5, &dead, nullptr), 0);
    EXPECT_EQ(direct.read(direct.data5), -1);
    ASSERT_EQ(buffered.state(), OPC_LINK_DOWN);
    ASSERT_EQ(direct.state(), OPC_LINK_DOWN);
    // A waiter sleeps through the outage and wakes with the first value.
    std::atomic<int> waitRc{-99};
    std::thread waiter([&] { waitRc = buffered.wait(buffered.data5, 30000); });

    // While down, calls fail at once (they say the link is being repaired,
    // not that a request timed out) and leave the value alone.
    for (Conn* c : {&buffered, &direct}) {
        OpcVariant v{};
        v.type = OPC_TEXT;
        std::strcpy(v.text, "keep");
        EXPECT_EQ(ReadOPCItem(c->conn, c->group, c->data5, &v, nullptr, nullptr), 0);
        EXPECT_STREQ(v.text, "keep");
        EXPECT_NE(lastError().find("reconectando"), std::string::npos) << lastError();
        EXPECT_FALSE(c->write(c->confirm, "1"));
        EXPECT_NE(lastError().find("reconectando"), std::string::npos) << lastError();
    }
    EXPECT_NE(waitRc, OPC_WAIT_CHANGED);

    sim = std::make_unique<PlcSim>(std::vector<std::string>{"--port", std::to_string(port)});
    waiter.join();
    // CHANGED only once the buffered link is up again.
    EXPECT_EQ(waitRc, OPC_WAIT_CHANGED);
    EXPECT_EQ(buffered.state(), OPC_LINK_UP);
    EXPECT_EQ(GetOPCReconnectCount(buffered.conn), 1);
    int32_t directRepairs = 0;
    ASSERT_EQ(WaitOPCReconnect(direct.conn, &directRepairs, 15000), OPC_WAIT_CHANGED) << lastError();
    EXPECT_EQ(directRepairs, 1);
    EXPECT_EQ(direct.state(), OPC_LINK_UP);
    EXPECT_EQ(buffered.read(buffered.data5), OPC_QUALITY_GOOD) << lastError();

    // The simulator's own restart (same process, same values) as well.
    sim->send("!set 5 71");
    ASSERT_EQ(buffered.wait(buffered.data5, 5000), OPC_WAIT_CHANGED);
    EXPECT_EQ(buffered.integer(buffered.data5), 71);
    sim->send("!restart");
    ASSERT_FALSE(sim->waitFor("pronto ", 30s).empty());
    ASSERT_EQ(buffered.wait(buffered.data5, 20000), OPC_WAIT_CHANGED);
    EXPECT_EQ(buffered.integer(buffered.data5), 71);  // same values after the restart
    ASSERT_EQ(WaitOPCReconnect(direct.conn, &directRepairs, 15000), OPC_WAIT_CHANGED) << lastError();
    EXPECT_EQ(directRepairs, 2);
    sim->send("!set 5 72");
    ASSERT_EQ(buffered.wait(buffered.data5, 5000), OPC_WAIT_CHANGED);
    for (Conn* c : {&buffered, &direct}) {
        SCOPED_TRACE(c == &direct ? "unbuffered" : "buffered");
        EXPECT_EQ(c->integer(c->data5), 72);
        EXPECT_TRUE(c->write(c->confirm, "0")) << lastError();
        EXPECT_FALSE(sim->waitFor("confirmação = \"0\"").empty());
    }
}

// A PLC restarted holding another identifier: the value the library kept
// from before is never read as Good. The new subscription reports its
// first values a publishing interval after the repair (1 s here); until
// then the kept value reads Uncertain.
TEST(OpcRepair, ValueKeptAcrossARestartIsNotReadAsGood) {
    SetOPCTimeouts(kTimeoutMs, 0);
    const std::vector<std::string> slow{"--min-publishing-interval", "1000"};
    auto sim = std::make_unique<PlcSim>(slow);
    std::vector<std::string> samePort = slow;
    samePort.insert(samePort.end(), {"--port", std::to_string(sim->port())});
    Conn c(sim->endpoint(), true);
    ASSERT_TRUE(c.ready()) << lastError();
    c.settle();
    sim->send("!set ident 1");
    ASSERT_EQ(c.wait(c.ident, 5000), OPC_WAIT_CHANGED);
    ASSERT_EQ(c.integer(c.ident), 1);

    sim->kill();
    sim = std::make_unique<PlcSim>(samePort);  // a new PLC: identifier 0
    int32_t repairs = 0;
    ASSERT_EQ(WaitOPCReconnect(c.conn, &repairs, 30000), OPC_WAIT_CHANGED) << lastError();
    // From the moment the link is up, every read until the new value comes.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        OpcVariant v{};
        const int q = c.read(c.ident, &v);
        if (q == OPC_QUALITY_GOOD) {
            EXPECT_EQ(v.integer, 0) << "the value from before the restart read as Good";
            break;
        }
        ASSERT_EQ(q, OPC_QUALITY_UNCERTAIN) << lastError();
        EXPECT_EQ(v.integer, 1);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ASSERT_GT(left.count(), 0) << "no report from the new subscription";
        c.wait(c.ident, int(left.count()));
    }
    // Items whose values did not change are Good again once reported too.
    for (int item : {c.confirm, c.data5}) {
        EXPECT_EQ(c.wait(item, 5000), OPC_WAIT_CHANGED);
        EXPECT_EQ(c.read(item), OPC_QUALITY_GOOD) << lastError();
    }
}

// The first values after a repair arrive group by group, while later groups
// are still being rebuilt (a slow server widens that gap): a waiter woken by
// them must find the link up, or it reads "down" and comes straight back.
TEST(OpcRepair, WaiterWokenAfterARepairFindsTheLinkUp) {
    SetOPCTimeouts(3000, 0);
    PlcSim sim;
    FaultProxy proxy(sim.port(), 100);
    const int conn = ConnectOPC("", proxy.endpoint().c_str(), -1);
    ASSERT_GT(conn, 0) << lastError();
    const int first = AddOPCGroup(conn, "", nullptr, nullptr), second = AddOPCGroup(conn, "", nullptr, nullptr);
    const int ident = AddOPCItem(conn, first, kIdent), data5 = AddOPCItem(conn, second, kData5);
    ASSERT_GT(data5, 0) << lastError();
    ASSERT_EQ(WaitOPCItemChange(conn, first, ident, 5000), OPC_WAIT_CHANGED);
    OpcVariant v{};
    ASSERT_EQ(ReadOPCItem(conn, first, ident, &v, nullptr, nullptr), 1);

    // Every reply from here on takes 100 ms: the second group's two
    // requests outlast the first group's first notification.
    proxy.setMode(FaultProxy::Mode::Delay);
    std::atomic<int> rc{-99}, stateAtWake{-99};
    std::thread waiter([&] {
        rc = WaitOPCItemChange(conn, first, ident, 60000);
        stateAtWake = GetOPCConnectionState(conn);
    });
    sim.send("!restart");
    waiter.join();
    EXPECT_EQ(rc, OPC_WAIT_CHANGED);
    EXPECT_EQ(stateAtWake, OPC_LINK_UP);
    int32_t q = -1;
    EXPECT_EQ(ReadOPCItem(conn, first, ident, &v, nullptr, &q), 1) << lastError();
    EXPECT_EQ(q, OPC_QUALITY_GOOD);
    DisconnectOPC(conn);
}

// A server that stops answering: buffered values turn Uncertain once the
// subscription is quiet past its keep-alive, then the link is dropped and
// repaired when the server answers again.
TEST(OpcRepair, FrozenServerMakesValuesUncertainThenRecovers) {
    // Keep-alive 100 ms x 10: a value not heard of for 1.5 s is Uncertain.
    // With a 3 s request timeout the link is given up only after 2 x 1 s +
    // 3 s of silence, well after that.
    SetOPCTimeouts(3000, 0);
    PlcSim sim({"--min-publishing-interval", "100"});
    Conn c(sim.endpoint(), true);
    ASSERT_TRUE(c.ready()) << lastError();
    ASSERT_EQ(c.wait(c.ident, 5000), OPC_WAIT_CHANGED);
    ASSERT_EQ(c.read(c.ident), OPC_QUALITY_GOOD);

    sim.send("!freeze 8000");
    ASSERT_FALSE(sim.waitFor("congelado").empty());
    // A frozen server sends no change: this wait is for one that must not
    // come, and it lets the 1.5 s pass.
    EXPECT_EQ(c.wait(c.ident, 2000), OPC_WAIT_TIMEOUT);
    EXPECT_EQ(c.read(c.ident), OPC_QUALITY_UNCERTAIN);
    // A new session once the server is back: the library gave the frozen
    // one up and made another.
    EXPECT_FALSE(sim.waitFor("descongelado", 30s).empty());
    EXPECT_FALSE(sim.waitFor("sessão: tempo limite concedido", 30s).empty()) << sim.log();
    EXPECT_EQ(c.wait(c.ident, 30000), OPC_WAIT_CHANGED);
    EXPECT_EQ(c.read(c.ident), OPC_QUALITY_GOOD) << lastError();
    EXPECT_EQ(c.state(), OPC_LINK_UP);
}

// The server grants a session timeout far shorter than asked; an idle
// unbuffered connection keeps its session alive on its own.
TEST(OpcRepair, ShortGrantedSessionTimeoutKeptAliveWhenIdle) {
    SetOPCTimeouts(kTimeoutMs, 0);
    PlcSim sim({"--max-session-timeout", "1000"});
    Conn c(sim.endpoint(), false);
    ASSERT_TRUE(c.ready()) << lastError();
    EXPECT_FALSE(sim.waitFor("tempo limite concedido 1000").empty());
    // Idle for four session timeouts. A lost session would be repaired with
    // a new one: this wait is for a line that must not come.
    EXPECT_EQ(sim.waitFor("sessão:", 4s), "");
    // A lost session would also fail this read (the server forgot it).
    EXPECT_EQ(c.read(c.ident), OPC_QUALITY_GOOD) << lastError();
    EXPECT_EQ(c.state(), OPC_LINK_UP);
}

}  // namespace
