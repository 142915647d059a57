// The library against a real OPC UA server (the node-opcua PLC simulator),
// doing what the station does: 34 items, the conveyor handshake, reads
// buffered and unbuffered, typed writes, and the release at the end.
#include "OpcClient.h"
#include "OpcTestSupport.h"
#include "UaConnection.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace opctest;
using Clock = std::chrono::steady_clock;

namespace {

const char* kConfirm = "ns=1;s=Esteira.Confirmacao";
const char* kIdent = "ns=1;s=Esteira.Identificador";

std::string dataItem(int i) {
    return "ns=1;s=Esteira.Dados[" + std::to_string(i) + "]";
}

std::string lastError() {
    char text[512];
    uint32_t code = GetOPCLastError(text, sizeof text);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X ", code);
    return hex + std::string(text);
}

OpcVariant textValue(const char* s) {
    OpcVariant v{};
    v.type = OPC_TEXT;
    std::snprintf(v.text, sizeof v.text, "%s", s);
    return v;
}

// The variant as the station turns it into text.
std::string asText(const OpcVariant& v) {
    switch (v.type) {
    case OPC_INTEGER: return std::to_string(v.integer);
    case OPC_TEXT: return v.text;
    case OPC_FLOAT: return std::to_string(v.real);
    default: return "";
    }
}

// The station's set-up: connection, group, confirmation, identifier and the
// 32 data items, in that order.
struct Station {
    int conn = -1, group = -1, confirm = -1, ident = -1;
    int data[32];
    int32_t rate = 0;  // as the station asks: 0; then what the server granted
    bool buffered;

    Station(const std::string& endpoint, bool buffered, const char* identName = kIdent) : buffered(buffered) {
        conn = ConnectOPC("", endpoint.c_str(), buffered ? -1 : 0);
        if (conn < 0) return;
        float deadBand = 0;
        group = AddOPCGroup(conn, "", &rate, &deadBand);
        confirm = AddOPCItem(conn, group, kConfirm);
        ident = AddOPCItem(conn, group, identName);
        for (int i = 0; i < 32; ++i) data[i] = AddOPCItem(conn, group, dataItem(i).c_str());
    }
    ~Station() {
        if (conn >= 0) DisconnectOPC(conn);
    }
    OpcVariant read(int item) {
        OpcVariant v{};
        OpcFileTime ts = 0;
        int32_t quality = -1;
        EXPECT_EQ(ReadOPCItem(conn, group, item, &v, &ts, &quality), 1) << lastError();
        EXPECT_EQ(quality, OPC_QUALITY_GOOD);
        EXPECT_GT(ts, 0);
        return v;
    }
    bool write(int item, const char* text) {
        OpcVariant v = textValue(text);
        return WriteOPCItem(conn, group, item, &v, 0) == 1;
    }
    bool reads(int item, const std::string& want) {
        OpcVariant v{};
        return ReadOPCItem(conn, group, item, &v, nullptr, nullptr) && asText(v) == want;
    }
    // Buffered: waits until the item reads as the given text, sleeping on
    // the item's change mark between reads (a read clears it, so no change
    // slips between the read and the wait). Unbuffered: one read, made
    // after the simulator said it holds the value.
    bool waitText(int item, const std::string& want, std::chrono::milliseconds timeout = 10s) {
        if (!buffered) return reads(item, want);
        auto deadline = Clock::now() + timeout;
        for (;;) {
            if (reads(item, want)) return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            if (WaitOPCItemChange(conn, group, item, int(left.count())) != OPC_WAIT_CHANGED) return reads(item, want);
        }
    }
    // The PLC string as the station gathers it.
    std::string plcString() {
        std::string s;
        for (int i = 0; i < 32; ++i) {
            std::string t = asText(read(data[i]));
            if (!t.empty()) s += char(std::stoi(t));
        }
        return s;
    }
};

class OpcClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetOPCTimeouts(3000, 0);
        intSim = new PlcSim();
        textSim = new PlcSim({"--ident-type", "String", "--confirm-type", "String", "--data-type", "String"});
        // The data as one Int32[32] node, and an identifier named in UTF-8.
        arraySim = new PlcSim({"--array-node", "--ident", kIdentUtf8, "--min-publishing-interval", "80"});
    }
    static void TearDownTestSuite() {
        delete intSim;
        delete textSim;
        delete arraySim;
    }
    static constexpr const char* kIdentUtf8 = "ns=1;s=Esteira.Identificação";
    static PlcSim* intSim;
    static PlcSim* textSim;
    static PlcSim* arraySim;
};
PlcSim* OpcClient::intSim = nullptr;
PlcSim* OpcClient::textSim = nullptr;
PlcSim* OpcClient::arraySim = nullptr;

TEST_F(OpcClient, ConveyorCycleWithBufferedReadsAndRelease) {
    for (PlcSim* sim : {intSim, textSim}) {
        SCOPED_TRACE(sim->endpoint());
        Station st(sim->endpoint(), true);
        ASSERT_GT(st.conn, 0) << lastError();
        ASSERT_GT(st.group, 0) << lastError();
        ASSERT_GT(st.confirm, 0) << lastError();
        ASSERT_GT(st.ident, 0) << lastError();
        for (int i = 0; i < 32; ++i) ASSERT_GT(st.data[i], 0) << dataItem(i) << ": " << lastError();
        // Rate 0 asked for the server's fastest publishing interval.
        EXPECT_EQ(st.rate, 50);
        EXPECT_EQ(NumberOfOPCItems(st.conn, st.group), 34);
        char name[128];
        EXPECT_EQ(GetOPCItemName(st.conn, st.group, 1, name, sizeof name), st.ident);
        EXPECT_STREQ(name, kIdent);

        // The PLC hands over a box only after the station said "ready".
        ASSERT_TRUE(st.write(st.confirm, "1")) << lastError();
        // Two boxes; the second is shorter: its unused data items are empty.
        for (std::string box : {"0123456789012345678901234567890g", "7891000012345%1g"}) {
            sim->send(box);
            ASSERT_TRUE(st.waitText(st.ident, "1")) << lastError();
            EXPECT_EQ(st.plcString(), box);
            ASSERT_TRUE(st.write(st.confirm, "0")) << lastError();
            EXPECT_FALSE(sim->waitFor("confirmação = \"0\"").empty());
            ASSERT_TRUE(st.write(st.confirm, "1")) << lastError();
            EXPECT_FALSE(sim->waitFor("estação confirmou").empty());
            EXPECT_TRUE(st.waitText(st.ident, "0"));
        }
        OpcVariant empty = st.read(st.data[31]);
        EXPECT_EQ(asText(empty), "");

        EXPECT_EQ(RemoveOPCItem(st.conn, st.group, st.data[0]), 1) << lastError();
        EXPECT_EQ(ReadOPCItem(st.conn, st.group, st.data[0], &empty, nullptr, nullptr), 0);
        EXPECT_EQ(NumberOfOPCItems(st.conn, st.group), 33);
        EXPECT_EQ(RemoveOPCGroup(st.conn, st.group), 1) << lastError();
        EXPECT_EQ(NumberOfOPCItems(st.conn, st.group), -1);
        EXPECT_EQ(DisconnectOPC(st.conn), 1) << lastError();
        EXPECT_EQ(DisconnectOPC(st.conn), 0);
        st.conn = -1;
    }
}

// A PLC that publishes the data as one array node: "Dados[i]" reads element
// i of "Dados", in both modes, through the whole conveyor handshake.
TEST_F(OpcClient, ArrayNodeElementsAndUtf8Names) {
    for (bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        Station st(arraySim->endpoint(), buffered, kIdentUtf8);
        ASSERT_GT(st.ident, 0) << lastError();
        for (int i = 0; i < 32; ++i) ASSERT_GT(st.data[i], 0) << dataItem(i) << ": " << lastError();
        if (buffered) {
            EXPECT_EQ(st.rate, 80);
        }
        char name[128];
        EXPECT_EQ(GetOPCItemName(st.conn, st.group, 1, name, sizeof name), st.ident);
        EXPECT_STREQ(name, kIdentUtf8);

        // The PLC hands a box over only to a station that said it is ready.
        ASSERT_TRUE(st.write(st.confirm, "1")) << lastError();
        for (std::string box : {"7891000012345678901  01%12345g", "12"}) {
            arraySim->send(box);
            ASSERT_FALSE(arraySim->waitFor("nos itens de dados, identificador = 1").empty());
            ASSERT_TRUE(st.waitText(st.ident, "1")) << lastError();
            // Positions past the text hold 0 in an Int32 array: no character.
            std::string got;
            for (int i = 0; i < 32; ++i) {
                int64_t code = st.read(st.data[i]).integer;
                if (code) got += char(code);
            }
            EXPECT_EQ(got, box);
            ASSERT_TRUE(st.write(st.confirm, "0")) << lastError();
            ASSERT_TRUE(st.write(st.confirm, "1")) << lastError();
            EXPECT_FALSE(arraySim->waitFor("estação confirmou, identificador = 0").empty());
            EXPECT_TRUE(st.waitText(st.ident, "0"));
        }

        // Refused when added, not at every read.
        struct Refused {
            const char* name;
            uint32_t code;
            const char* says;
        };
        const Refused refused[] = {
            {"ns=1;s=Esteira.Dados", 0x80740000u, "lista"},          // the whole array
            {"i=2256", 0x80740000u, "tipo de dado"},                 // a structure (server status)
            {"ns=1;s=Esteira.Dados[32]", 0x80370000u, "Esteira.Dados[32]"},  // past the end
            {"ns=1;s=Esteira.Outro[0]", 0x80340000u, "Esteira.Outro[0]"},    // no such array either
        };
        for (const Refused& r : refused) {
            EXPECT_EQ(AddOPCItem(st.conn, st.group, r.name), -1) << r.name;
            char text[512];
            EXPECT_EQ(GetOPCLastError(text, sizeof text), r.code) << r.name << ": " << lastError();
            EXPECT_NE(std::string(text).find(r.says), std::string::npos) << text;
        }
        EXPECT_EQ(NumberOfOPCItems(st.conn, st.group), 34);
    }
}

TEST_F(OpcClient, UnbufferedReadsAskTheServer) {
    Station st(intSim->endpoint(), false);
    ASSERT_GT(st.data[31], 0) << lastError();
    intSim->send("!set 3 57");
    ASSERT_FALSE(intSim->waitFor("Dados[3] = \"57\"").empty());
    // No subscription behind it: the very next read already sees the value.
    OpcVariant v = st.read(st.data[3]);
    EXPECT_EQ(v.type, OPC_INTEGER);
    EXPECT_EQ(v.integer, 57);
    intSim->send("!set 3");
    ASSERT_FALSE(intSim->waitFor("Dados[3] = \"\"").empty());
    EXPECT_EQ(st.read(st.data[3]).type, OPC_EMPTY);
}

// The station's read of the data items after a raise: one request to the
// server, also on a buffered connection, whatever the subscription has
// delivered so far; and its wait over several items.
TEST_F(OpcClient, DirectReadOfManyItemsAsksTheServerAtOnce) {
    Station st(intSim->endpoint(), true);
    ASSERT_GT(st.data[31], 0) << lastError();
    ASSERT_EQ(WaitOPCItemChange(st.conn, st.group, st.data[3], 5000), OPC_WAIT_CHANGED);
    st.read(st.data[3]); // clears the mark
    intSim->send("!set 3 58");
    ASSERT_FALSE(intSim->waitFor("Dados[3] = \"58\"").empty());
    OpcVariant v[3]{};
    int32_t q[3] = {-1, -1, -1};
    const int itens[3] = {st.data[2], st.data[3], st.ident};
    ASSERT_EQ(ReadOPCItemsDirect(st.conn, st.group, 3, itens, v, q), 1) << lastError();
    EXPECT_EQ(v[1].integer, 58);
    for (int32_t quality : q) EXPECT_EQ(quality, OPC_QUALITY_GOOD);
    // The buffer catches up on its own; the direct read took the mark.
    EXPECT_TRUE(st.waitText(st.data[3], "58"));
    // A wait over several items wakes on the one that changes.
    const int dois[2] = {st.data[3], st.data[4]};
    st.read(st.data[3]);
    st.read(st.data[4]);
    EXPECT_EQ(WaitOPCItemsChange(st.conn, st.group, 2, dois, 100), OPC_WAIT_TIMEOUT);
    intSim->send("!set 4 59");
    EXPECT_EQ(WaitOPCItemsChange(st.conn, st.group, 2, dois, 5000), OPC_WAIT_CHANGED);
    EXPECT_EQ(st.read(st.data[4]).integer, 59);
    intSim->send("!set 4");
    const int desconhecido[1] = {987654};
    EXPECT_EQ(ReadOPCItemsDirect(st.conn, st.group, 1, desconhecido, v, q), 0);
    intSim->send("!set 3");
    ASSERT_FALSE(intSim->waitFor("Dados[3] = \"\"").empty());
}

TEST_F(OpcClient, IdentifierTextComesBackAsTheServerHoldsIt) {
    for (bool buffered : {true, false}) {
        Station st(textSim->endpoint(), buffered);
        ASSERT_GT(st.ident, 0) << lastError();
        for (const char* raw : {"1", "1.0", " 1", "0"}) {
            textSim->send(std::string("!ident ") + raw);
            ASSERT_FALSE(textSim->waitFor("identificador = \"" + std::string(raw) + "\"").empty());
            EXPECT_TRUE(st.waitText(st.ident, raw)) << "buffered=" << buffered << " value \"" << raw << "\"";
            EXPECT_EQ(st.read(st.ident).type, OPC_TEXT);
        }
    }
}

// Each change the PLC makes reaches the buffer and marks the item once.
// (How fast is for the benchmarks.)
TEST_F(OpcClient, BufferedReadSeesEachChange) {
    Station st(intSim->endpoint(), true);
    ASSERT_GT(st.data[5], 0) << lastError();
    ASSERT_EQ(WaitOPCItemChange(st.conn, st.group, st.data[5], 10000), OPC_WAIT_CHANGED);
    st.read(st.data[5]);
    for (int code : {65, 66, 67}) {
        intSim->send("!set 5 " + std::to_string(code));
        ASSERT_FALSE(intSim->waitFor("Dados[5] = \"" + std::to_string(code) + "\"").empty());
        ASSERT_EQ(WaitOPCItemChange(st.conn, st.group, st.data[5], 10000), OPC_WAIT_CHANGED);
        EXPECT_EQ(st.read(st.data[5]).integer, code);
        EXPECT_EQ(WaitOPCItemChange(st.conn, st.group, st.data[5], 0), OPC_WAIT_TIMEOUT);
    }
    intSim->send("!set 5");
    ASSERT_FALSE(intSim->waitFor("Dados[5] = \"\"").empty());
}

TEST_F(OpcClient, WritesConvertToTheItemTypeAndBadInputIsRefused) {
    struct Case {
        PlcSim* sim;
        const char* text;
        bool ok;
        const char* shown;  // simulator's echo of the confirmation item
    };
    const Case cases[] = {
        {intSim, "1", true, "1"},       {intSim, "0", true, "0"},   {intSim, " 1 ", true, "1"},
        {intSim, "A", false, nullptr},  {intSim, "", false, nullptr}, {intSim, "99999999999", false, nullptr},
        {textSim, "1", true, "1"},      {textSim, "0", true, "0"},  {textSim, "A", true, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sim == intSim ? "Int32 " : "String ") + "\"" + c.text + "\"");
        Station st(c.sim->endpoint(), false);
        ASSERT_GT(st.confirm, 0) << lastError();
        if (c.ok) {
            // A different value first, so the echo proves this write.
            st.write(st.confirm, std::strcmp(c.shown, "0") == 0 ? "1" : "0");
            ASSERT_TRUE(st.write(st.confirm, c.text)) << lastError();
            EXPECT_FALSE(c.sim->waitFor(std::string("confirmação = \"") + c.shown + "\"").empty());
            EXPECT_EQ(asText(st.read(st.confirm)), c.shown);
        } else {
            EXPECT_FALSE(st.write(st.confirm, c.text));
            char text[256];
            uint32_t code = GetOPCLastError(text, sizeof text);
            EXPECT_TRUE(code == 0x80740000u || code == 0x803C0000u) << lastError();
        }
    }
    OpcVariant integer{};
    integer.type = OPC_INTEGER;
    integer.integer = 1;
    Station st(textSim->endpoint(), false);
    EXPECT_EQ(WriteOPCItem(st.conn, st.group, st.confirm, &integer, 0), 1) << lastError();
    EXPECT_EQ(asText(st.read(st.confirm)), "1");
}

TEST_F(OpcClient, UnknownNamesAndHandlesFail) {
    int conn = ConnectOPC("", intSim->endpoint().c_str(), -1);
    ASSERT_GT(conn, 0) << lastError();
    int group = AddOPCGroup(conn, "", nullptr, nullptr);
    ASSERT_GT(group, 0) << lastError();
    EXPECT_EQ(AddOPCItem(conn, group, "ns=1;s=Esteira.NaoExiste"), -1);
    EXPECT_EQ(GetOPCLastError(nullptr, 0), 0x80340000u) << lastError();  // BadNodeIdUnknown
    EXPECT_EQ(AddOPCItem(conn, group, "Esteira.Dados[0]"), -1);
    EXPECT_EQ(GetOPCLastError(nullptr, 0), 0x80330000u) << lastError();  // BadNodeIdInvalid
    EXPECT_EQ(AddOPCItem(conn, group + 7, kIdent), -1);
    EXPECT_EQ(AddOPCItem(conn + 7, group, kIdent), -1);
    int ident = AddOPCItem(conn, group, kIdent);
    ASSERT_GT(ident, 0) << lastError();
    OpcVariant v = textValue("keep");
    EXPECT_EQ(ReadOPCItem(conn, group, ident + 100, &v, nullptr, nullptr), 0);
    EXPECT_STREQ(v.text, "keep");
    EXPECT_EQ(ReadOPCItem(-1, group, ident, &v, nullptr, nullptr), 0);
    EXPECT_EQ(ConnectOPC("", "", -1), -1);
    EXPECT_EQ(ConnectOPC("", "http://127.0.0.1:1", -1), -1);
    EXPECT_EQ(DisconnectOPC(conn), 1) << lastError();
}

TEST_F(OpcClient, TwoThreadsShareOneConnection) {
    Station st(intSim->endpoint(), true);
    ASSERT_GT(st.data[31], 0) << lastError();
    std::atomic<bool> done{false};
    std::atomic<int> readFailures{0}, reads{0};
    std::thread worker([&] {
        while (!done) {
            for (int i = 0; i < 32; ++i) {
                OpcVariant v{};
                if (!ReadOPCItem(st.conn, st.group, st.data[i], &v, nullptr, nullptr)) ++readFailures;
                ++reads;
            }
            OpcVariant v{};
            if (!ReadOPCItem(st.conn, st.group, st.ident, &v, nullptr, nullptr)) ++readFailures;
        }
    });
    int writeFailures = 0;
    for (int i = 0; i < 100; ++i) writeFailures += !st.write(st.confirm, i % 2 ? "1" : "0");
    done = true;
    worker.join();
    EXPECT_EQ(writeFailures, 0) << lastError();
    EXPECT_EQ(readFailures, 0);
    EXPECT_GT(reads, 0);
}

TEST_F(OpcClient, ChannelIsRenewedBeforeItsTokenExpires) {
    using namespace zelta::opc;
    // Every Publish answer (a keep-alive each interval) wakes the test to
    // look at the token: requests go on across the renewal.
    std::mutex mu;
    std::condition_variable cv;
    int answers = 0;
    ConnectOptions opt;
    opt.requestTimeoutMs = 3000;
    opt.channelLifetimeMs = 1000;  // renewed at three quarters of what the server grants
    Failure err;
    auto conn = Connection::open(intSim->endpoint(), opt, err);
    ASSERT_TRUE(conn) << err.text;
    const uint32_t firstToken = conn->tokenId();
    conn->setChangeHandler([&](uint32_t, const std::vector<ItemChange>&, int64_t) {
        {
            std::lock_guard lk(mu);
            ++answers;
        }
        cv.notify_all();
    });
    Response r;
    ASSERT_TRUE(conn->call(type::CreateSubscriptionResponse,
                           [](const RequestHeader& h) { return encodeCreateSubscription(h, 100, 30, 1); }, r, err))
        << err.text;
    conn->addSubscription(r.revisedInterval * std::max<uint32_t>(1, r.revisedKeepAliveCount));

    // Renewed, and the server still answers on the new token after it.
    int answersAtRenewal = -1;
    bool renewedAndServed;
    {
        std::unique_lock lk(mu);
        renewedAndServed = cv.wait_for(lk, 20s, [&] {
            if (answersAtRenewal < 0 && conn->renewals() >= 1) answersAtRenewal = answers;
            return answersAtRenewal >= 0 && answers >= answersAtRenewal + 2;
        });
    }
    EXPECT_TRUE(renewedAndServed) << "renewals " << conn->renewals();
    Response read;
    EXPECT_TRUE(conn->call(type::ReadResponse,
                           [](const RequestHeader& h) { return encodeRead(h, {{*NodeId::parse(kIdent), attr::Value, {}}}); },
                           read, err))
        << err.text;
    EXPECT_GE(conn->renewals(), 1);
    EXPECT_NE(conn->tokenId(), firstToken);
    EXPECT_TRUE(conn->healthy());
    // The handler refers to this frame: no answer after this point.
    conn->close();
}

TEST(OpcLibrary, ExportsTheEntryPointsByPlainName) {
    void* lib = dlopen(ZELTA_OPC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"ConnectOPC", "AddOPCGroup", "AddOPCItem", "ReadOPCItem", "WriteOPCItem",
                             "RemoveOPCItem", "RemoveOPCGroup", "DisconnectOPC", "NumberOfOPCItems",
                             "GetOPCItemName", "ConvertFileTimeToVBDate", "GetOPCLastError", "SetOPCTimeouts",
                             "WaitOPCItemChange", "CancelOPCWait", "GetOPCConnectionState", "GetOPCItemTimes"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    auto toDate = reinterpret_cast<ConvertFileTimeToVBDateFunc>(dlsym(lib, "ConvertFileTimeToVBDate"));
    // 2024-01-01 18:00 UTC: day 45292 after 1899-12-30, plus 0.75.
    OpcFileTime ft = 133485408000000000LL + 18LL * 36000000000LL;
    EXPECT_DOUBLE_EQ(toDate(&ft), 45292.75);
    dlclose(lib);
}

}  // namespace
