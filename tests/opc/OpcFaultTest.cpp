// Faults: a closed port, peers that never answer or answer garbage, and a
// link that dies mid-session (server killed, frozen, corrupted or cut).
// Every call must fail within its timeout and the process must go on.
#include "OpcClient.h"
#include "OpcTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace opctest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTimeoutMs = 1000;
// A failing call may take its timeout; the margin is for a loaded machine.
constexpr auto kBound = std::chrono::milliseconds(kTimeoutMs + 2000);

uint32_t lastCode() {
    return GetOPCLastError(nullptr, 0);
}

template <class F>
std::chrono::milliseconds timed(F&& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
}

class OpcFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetOPCTimeouts(kTimeoutMs, 0);
        sim = new PlcSim();
    }
    static void TearDownTestSuite() {
        delete sim;
    }
    static PlcSim* sim;
};
PlcSim* OpcFaults::sim = nullptr;

TEST_F(OpcFaults, ConnectingToNothingFailsQuickly) {
    struct Case {
        const char* what;
        std::string endpoint;
    };
    BadPeer silent(BadPeer::Mode::Silent), garbage(BadPeer::Mode::Garbage), truncated(BadPeer::Mode::Truncated);
    BadPeer ackOnly(BadPeer::Mode::AckThenSilent);
    // One deadline covers connecting, Hello and every handshake request: a
    // peer that stalls after Hello costs one timeout, not one per step.
    const Case cases[] = {
        {"closed port", "opc.tcp://127.0.0.1:" + std::to_string(closedPort())},
        {"silent peer", silent.endpoint()},
        {"silent after Hello", ackOnly.endpoint()},
        {"garbage reply", garbage.endpoint()},
        {"truncated reply", truncated.endpoint()},
    };
    for (const Case& c : cases) {
        int conn = 0;
        auto took = timed([&] { conn = ConnectOPC("", c.endpoint.c_str(), -1); });
        EXPECT_EQ(conn, -1) << c.what;
        EXPECT_NE(lastCode(), 0u) << c.what;
        EXPECT_LT(took, kBound) << c.what;
        std::string key = std::string("connect_fail_ms_") + c.what;
        for (char& ch : key) ch = ch == ' ' ? '_' : ch;
        RecordProperty(key, int(took.count()));
    }
}

// A server that answers every step of the handshake, each just inside the
// request timeout: the one deadline of ConnectOPC runs out first.
TEST_F(OpcFaults, SlowHandshakeFailsWithinOneTimeout) {
    FaultProxy slow(sim->port(), kTimeoutMs * 7 / 10);
    slow.setMode(FaultProxy::Mode::Delay);
    int conn = 0;
    auto took = timed([&] { conn = ConnectOPC("", slow.endpoint().c_str(), -1); });
    EXPECT_EQ(conn, -1);
    EXPECT_EQ(lastCode(), 0x800A0000u);  // BadTimeout
    EXPECT_LT(took, kBound);
    RecordProperty("slow_handshake_fail_ms", int(took.count()));
    if (conn > 0) DisconnectOPC(conn);
}

// Connects buffered and unbuffered through a proxy, breaks the link as the
// case says, then checks every entry point.
TEST_F(OpcFaults, LinkBrokenMidSessionFailsEveryCallInTime) {
    struct Case {
        const char* what;
        FaultProxy::Mode mode;
    };
    const Case cases[] = {
        {"server stops answering", FaultProxy::Mode::Silent},
        {"server sends garbage", FaultProxy::Mode::Garbage},
        {"connection cut", FaultProxy::Mode::Close},
    };
    for (const Case& c : cases) {
        for (bool buffered : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (buffered ? ", buffered" : ", unbuffered"));
            FaultProxy proxy(sim->port());
            int conn = ConnectOPC("", proxy.endpoint().c_str(), buffered ? -1 : 0);
            ASSERT_GT(conn, 0);
            int group = AddOPCGroup(conn, "", nullptr, nullptr);
            int item = AddOPCItem(conn, group, "ns=1;s=Esteira.Confirmacao");
            ASSERT_GT(item, 0);
            OpcVariant v{};
            ASSERT_EQ(ReadOPCItem(conn, group, item, &v, nullptr, nullptr), 1);

            proxy.setMode(c.mode);
            OpcVariant one{};
            one.type = OPC_TEXT;
            one.text[0] = '1';
            EXPECT_LT(timed([&] { EXPECT_EQ(WriteOPCItem(conn, group, item, &one, 0), 0); }), kBound);
            EXPECT_NE(lastCode(), 0u);
            // A buffered read fails once the subscription's keep-alive is
            // overdue (one keep-alive period plus the request timeout).
            auto deadline = Clock::now() + std::chrono::milliseconds(2 * 1000 + kTimeoutMs) + kBound;
            int ok = 1;
            while (ok && Clock::now() < deadline) {
                ok = ReadOPCItem(conn, group, item, &v, nullptr, nullptr);
                if (ok) std::this_thread::sleep_for(50ms);
            }
            EXPECT_EQ(ok, 0);
            EXPECT_LT(timed([&] { EXPECT_EQ(AddOPCItem(conn, group, "ns=1;s=Esteira.Identificador"), -1); }),
                      kBound);
            EXPECT_LT(timed([&] { RemoveOPCItem(conn, group, item); }), kBound);
            EXPECT_LT(timed([&] { RemoveOPCGroup(conn, group); }), kBound);
            EXPECT_LT(timed([&] { EXPECT_EQ(DisconnectOPC(conn), 0); }), kBound);
        }
    }
    // The process is fine and the server still serves a new connection.
    int conn = ConnectOPC("", sim->endpoint().c_str(), -1);
    EXPECT_GT(conn, 0);
    EXPECT_EQ(DisconnectOPC(conn), 1);
}

TEST(OpcServerKilled, PendingAndLaterCallsFail) {
    SetOPCTimeouts(kTimeoutMs, 0);
    PlcSim sim;
    int buffered = ConnectOPC("", sim.endpoint().c_str(), -1);
    int direct = ConnectOPC("", sim.endpoint().c_str(), 0);
    ASSERT_GT(buffered, 0);
    ASSERT_GT(direct, 0);
    int g1 = AddOPCGroup(buffered, "", nullptr, nullptr), g2 = AddOPCGroup(direct, "", nullptr, nullptr);
    int i1 = AddOPCItem(buffered, g1, "ns=1;s=Esteira.Identificador");
    int i2 = AddOPCItem(direct, g2, "ns=1;s=Esteira.Identificador");
    ASSERT_GT(i1, 0);
    ASSERT_GT(i2, 0);
    // A reader keeps the unbuffered link busy while the server dies.
    std::thread reader([&] {
        OpcVariant v{};
        for (int i = 0; i < 2000 && ReadOPCItem(direct, g2, i2, &v, nullptr, nullptr); ++i) {
        }
    });
    std::this_thread::sleep_for(200ms);
    sim.kill();
    reader.join();
    OpcVariant v{};
    for (auto [conn, group, item] : {std::tuple{buffered, g1, i1}, std::tuple{direct, g2, i2}}) {
        EXPECT_LT(timed([&] {
                      int ok = 1;
                      for (int i = 0; i < 100 && ok; ++i) {
                          ok = ReadOPCItem(conn, group, item, &v, nullptr, nullptr);
                          if (ok) std::this_thread::sleep_for(20ms);
                      }
                      EXPECT_EQ(ok, 0);
                  }),
                  kBound);
        EXPECT_EQ(lastCode(), 0x80AE0000u);  // BadConnectionClosed
        EXPECT_EQ(DisconnectOPC(conn), 0);
    }
}

}  // namespace
