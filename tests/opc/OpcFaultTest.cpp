// Faults: a closed port, peers that never answer or answer garbage, and a
// link that dies mid-session (server killed, frozen, corrupted or cut).
// Every call must fail (none hangs) and the process must go on. How long a
// failure takes is for the benchmarks.
#include "OpcClient.h"
#include "OpcTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

using namespace opctest;

namespace {

constexpr int kTimeoutMs = 1000;

uint32_t lastCode() {
    return GetOPCLastError(nullptr, 0);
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

TEST_F(OpcFaults, ConnectingToNothingFails) {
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
        EXPECT_EQ(ConnectOPC("", c.endpoint.c_str(), -1), -1) << c.what;
        EXPECT_NE(lastCode(), 0u) << c.what;
    }
}

// A server that answers every step of the handshake, each just inside the
// request timeout: the one deadline of ConnectOPC runs out first (with a
// deadline per step the connection would be made).
TEST_F(OpcFaults, SlowHandshakeFailsWithinOneTimeout) {
    FaultProxy slow(sim->port(), kTimeoutMs * 7 / 10);
    slow.setMode(FaultProxy::Mode::Delay);
    int conn = ConnectOPC("", slow.endpoint().c_str(), -1);
    EXPECT_EQ(conn, -1);
    EXPECT_EQ(lastCode(), 0x800A0000u);  // BadTimeout
    if (conn > 0) DisconnectOPC(conn);
}

// Connects buffered and unbuffered through a proxy, breaks the link as the
// case says, then checks every entry point.
TEST_F(OpcFaults, LinkBrokenMidSessionFailsEveryCall) {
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
            EXPECT_EQ(WriteOPCItem(conn, group, item, &one, 0), 0);
            EXPECT_NE(lastCode(), 0u);
            // The library's next connection through the proxy means it gave
            // the first one up: from then on a buffered read fails too (in
            // none of these modes can a new connection get a session).
            ASSERT_TRUE(proxy.waitConnections(2));
            EXPECT_EQ(ReadOPCItem(conn, group, item, &v, nullptr, nullptr), 0);
            EXPECT_EQ(AddOPCItem(conn, group, "ns=1;s=Esteira.Identificador"), -1);
            RemoveOPCItem(conn, group, item);
            RemoveOPCGroup(conn, group);
            EXPECT_EQ(DisconnectOPC(conn), 0);
        }
    }
    // The process is fine and the server still serves a new connection.
    int conn = ConnectOPC("", sim->endpoint().c_str(), -1);
    EXPECT_GT(conn, 0);
    EXPECT_EQ(DisconnectOPC(conn), 1);
}

TEST(OpcServerKilled, PendingAndLaterCallsFail) {
    // Long enough that a pending write ends by the server's death, not by
    // its own timeout.
    SetOPCTimeouts(5000, 0);
    PlcSim sim;
    int buffered = ConnectOPC("", sim.endpoint().c_str(), -1);
    int direct = ConnectOPC("", sim.endpoint().c_str(), 0);
    ASSERT_GT(buffered, 0);
    ASSERT_GT(direct, 0);
    int g1 = AddOPCGroup(buffered, "", nullptr, nullptr), g2 = AddOPCGroup(direct, "", nullptr, nullptr);
    int i1 = AddOPCItem(buffered, g1, "ns=1;s=Esteira.Confirmacao");
    int i2 = AddOPCItem(direct, g2, "ns=1;s=Esteira.Confirmacao");
    ASSERT_GT(i1, 0);
    ASSERT_GT(i2, 0);
    // The server applies each write (and says so) but holds its answer: a
    // write on each link is pending when the server dies.
    sim.send("!slow 60000");
    ASSERT_FALSE(sim.waitFor("escritas terminam").empty());
    auto pendingWrite = [](int conn, int group, int item, const char* text) {
        return std::async(std::launch::async, [=] {
            OpcVariant v{};
            v.type = OPC_TEXT;
            std::snprintf(v.text, sizeof v.text, "%s", text);
            int ok = WriteOPCItem(conn, group, item, &v, 0);
            return std::pair{ok, lastCode()};
        });
    };
    auto w1 = pendingWrite(buffered, g1, i1, "1");
    ASSERT_FALSE(sim.waitFor("confirmação = \"1\"").empty());
    auto w2 = pendingWrite(direct, g2, i2, "0");
    ASSERT_FALSE(sim.waitFor("confirmação = \"0\"").empty());
    sim.kill();
    for (auto* w : {&w1, &w2}) {
        auto [ok, code] = w->get();
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(code, 0x80AE0000u);  // BadConnectionClosed
    }
    // Later calls fail at once, with the same reason.
    OpcVariant v{};
    for (auto [conn, group, item] : {std::tuple{buffered, g1, i1}, std::tuple{direct, g2, i2}}) {
        EXPECT_EQ(ReadOPCItem(conn, group, item, &v, nullptr, nullptr), 0);
        EXPECT_EQ(lastCode(), 0x80AE0000u);  // BadConnectionClosed
        EXPECT_EQ(DisconnectOPC(conn), 0);
    }
}

}  // namespace
