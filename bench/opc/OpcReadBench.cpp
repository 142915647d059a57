// Reads through the OPC client library against the node-opcua PLC simulator:
// 10,000 buffered reads (from memory), 1,000 unbuffered round trips and the
// same 1,000 by node-opcua's own client, and the CPU of a polling loop.
#include "OpcClient.h"
#include "OpcTestSupport.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

const char* kIdent = "ns=1;s=Esteira.Identificador";

opctest::PlcSim& sim() {
    static opctest::PlcSim s;
    return s;
}

struct Link {
    int conn = -1, group = -1, item = -1;
    explicit Link(bool buffered) {
        conn = ConnectOPC("", sim().endpoint().c_str(), buffered ? -1 : 0);
        group = AddOPCGroup(conn, "", nullptr, nullptr);
        item = AddOPCItem(conn, group, kIdent);
        if (item < 0) throw std::runtime_error("OPC link set-up failed");
    }
    ~Link() {
        DisconnectOPC(conn);
    }
};

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void BM_BufferedRead(benchmark::State& state) {
    Link link(true);
    OpcVariant v{};
    OpcFileTime ts;
    int32_t quality;
    for (auto _ : state) {
        if (!ReadOPCItem(link.conn, link.group, link.item, &v, &ts, &quality)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_BufferedRead)->Iterations(10000)->Unit(benchmark::kNanosecond);

void BM_UnbufferedRead(benchmark::State& state) {
    Link link(false);
    OpcVariant v{};
    for (int i = 0; i < 50; ++i) ReadOPCItem(link.conn, link.group, link.item, &v, nullptr, nullptr);  // warm-up
    for (auto _ : state) {
        if (!ReadOPCItem(link.conn, link.group, link.item, &v, nullptr, nullptr)) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_UnbufferedRead)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// node-opcua's client reading the same node of the same server; its own
// timing of the 1,000 reads is reported as the iteration time.
void BM_NodeOpcuaClientRead(benchmark::State& state) {
    for (auto _ : state) {
        std::string cmd = std::string("node ") + ZELTA_NODE_READ_BENCH + " '" + sim().endpoint() + "' '" + kIdent +
                          "' 1000";
        FILE* p = popen(cmd.c_str(), "r");
        char line[256] = {};
        bool got = p && std::fgets(line, sizeof line, p);
        int rc = p ? pclose(p) : -1;
        double us = 0;
        const char* at = got ? std::strstr(line, "\"us_per_read\":") : nullptr;
        if (rc != 0 || !at || std::sscanf(at + 14, "%lf", &us) != 1) {
            state.SkipWithError("node-opcua client run failed");
            break;
        }
        state.SetIterationTime(us / 1e6);
        state.counters["reads"] = 1000;
    }
}
BENCHMARK(BM_NodeOpcuaClientRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A loop that polls all 34 station items without pausing, for 10 s.
void BM_BufferedPollLoopCpu(benchmark::State& state) {
    Link link(true);
    int items[34];
    items[0] = link.item;
    items[1] = AddOPCItem(link.conn, link.group, "ns=1;s=Esteira.Confirmacao");
    for (int i = 0; i < 32; ++i)
        items[2 + i] = AddOPCItem(link.conn, link.group, ("ns=1;s=Esteira.Dados[" + std::to_string(i) + "]").c_str());
    for (auto _ : state) {
        double cpu0 = cpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        auto end = t0 + std::chrono::seconds(10);
        long reads = 0;
        OpcVariant v{};
        while (std::chrono::steady_clock::now() < end) {
            for (int item : items) reads += ReadOPCItem(link.conn, link.group, item, &v, nullptr, nullptr);
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / wall;
        state.counters["reads_per_s"] = double(reads) / wall;
    }
}
BENCHMARK(BM_BufferedPollLoopCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The library's own background cost: a buffered link with 34 items, nobody
// polling, for 10 s (receiver thread, keep-alives, publishes).
void BM_BufferedIdleCpu(benchmark::State& state) {
    Link link(true);
    for (int i = 0; i < 33; ++i)
        AddOPCItem(link.conn, link.group, ("ns=1;s=Esteira.Dados[" + std::to_string(i % 32) + "]").c_str());
    for (auto _ : state) {
        double cpu0 = cpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / wall;
    }
}
BENCHMARK(BM_BufferedIdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
