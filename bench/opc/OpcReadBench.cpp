// Reads through the OPC client library against the node-opcua PLC simulator:
// 10,000 buffered reads (from memory), 1,000 unbuffered round trips, the
// round trip against node-opcua's own client (interleaved rounds), the
// latency of a change and of a write, and the CPU of a polling loop.
// ZELTA_BENCH_FUMACA=1 shrinks every count and time (the test suite's smoke
// pass).
#include "Benchmarks.h"
#include "Medidas.h"
#include "OpcClient.h"
#include "OpcTestSupport.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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

using zelta::bench::cpuSegundos;
using zelta::bench::mediana;
using zelta::bench::segundos;
using zelta::bench::tamanho;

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
BENCHMARK(BM_BufferedRead)->Iterations(tamanho(10000, 100))->Unit(benchmark::kNanosecond);

void BM_UnbufferedRead(benchmark::State& state) {
    Link link(false);
    OpcVariant v{};
    for (int i = 0; i < 50; ++i) ReadOPCItem(link.conn, link.group, link.item, &v, nullptr, nullptr);  // warm-up
    for (auto _ : state) {
        if (!ReadOPCItem(link.conn, link.group, link.item, &v, nullptr, nullptr)) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_UnbufferedRead)->Iterations(tamanho(1000, 20))->Unit(benchmark::kMicrosecond)->UseRealTime();

// node-opcua's own client, kept connected in a child process, and ours read
// the same node of the same server in alternating order, several rounds;
// each round reports the median read of each. One run each would compare
// the server's warm-up or a neighbour's load instead of the clients.
class NodeClient {
public:
    NodeClient(const std::string& endpoint, const std::string& node) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> argv = {"node", ZELTA_NODE_READ_BENCH, endpoint, node};
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
        if (posix_spawnp(&pid_, "node", &fa, nullptr, cargv.data(), environ) != 0) throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&fa);
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fdopen(fromChild[0], "r");
        if (line().find("ready") == std::string::npos) throw std::runtime_error("node-opcua client did not start");
    }
    ~NodeClient() {
        close(in_);  // end of input: the client closes its session and exits
        if (out_) fclose(out_);
        int st;
        waitpid(pid_, &st, 0);
    }
    // Median microseconds of one round of n reads, or -1.
    double round(int n) {
        std::string cmd = std::to_string(n) + "\n";
        if (write(in_, cmd.data(), cmd.size()) != ssize_t(cmd.size())) return -1;
        std::string l = line();
        const char* at = std::strstr(l.c_str(), "\"median_us\":");
        double us = -1;
        if (!at || std::sscanf(at + 12, "%lf", &us) != 1) return -1;
        return us;
    }

private:
    std::string line() {
        char buf[512] = {};
        return out_ && std::fgets(buf, sizeof buf, out_) ? buf : "";
    }
    pid_t pid_ = -1;
    int in_ = -1;
    FILE* out_ = nullptr;
};

void BM_ReadRoundTripVsNodeOpcua(benchmark::State& state) {
    const int kRounds = tamanho(6, 2), kReads = tamanho(300, 10);
    Link link(false);
    NodeClient node(sim().endpoint(), kIdent);
    OpcVariant v{};
    for (int i = 0; i < 50; ++i) ReadOPCItem(link.conn, link.group, link.item, &v, nullptr, nullptr);  // warm-up
    auto ours = [&] {
        std::vector<double> us;
        us.reserve(kReads);
        for (int i = 0; i < kReads; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            if (!ReadOPCItem(link.conn, link.group, link.item, &v, nullptr, nullptr)) return -1.0;
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        return mediana(us);
    };
    for (auto _ : state) {
        std::vector<double> oursMed, nodeMed;
        for (int r = 0; r < kRounds; ++r) {
            // Alternating order: neither client always runs on a warmer server.
            double a, b;
            if (r % 2 == 0) {
                a = ours();
                b = node.round(kReads);
            } else {
                b = node.round(kReads);
                a = ours();
            }
            if (a < 0 || b < 0) {
                state.SkipWithError("a round failed");
                return;
            }
            oursMed.push_back(a);
            nodeMed.push_back(b);
            state.counters["ours_us_r" + std::to_string(r + 1)] = a;
            state.counters["node_us_r" + std::to_string(r + 1)] = b;
        }
        state.counters["ours_us_median"] = mediana(oursMed);
        state.counters["node_us_median"] = mediana(nodeMed);
        state.counters["node_over_ours"] = mediana(nodeMed) / mediana(oursMed);
    }
}
BENCHMARK(BM_ReadRoundTripVsNodeOpcua)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the PLC raising the identifier (the simulator's monotonic time) to
// the change decoded in the library, and from the library handing the
// confirmation write to the socket to the server seeing it; one box each.
void BM_ChangeAndWriteLatency(benchmark::State& state) {
    const int kBoxes = tamanho(15, 4);
    char tmpl[] = "/tmp/opc-bench-timing-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp");
    close(fd);
    for (auto _ : state) {
        std::vector<double> changeUs, writeUs;
        {
            opctest::PlcSim timed({"--timing", tmpl});
            int conn = ConnectOPC("", timed.endpoint().c_str(), -1);
            int group = AddOPCGroup(conn, "", nullptr, nullptr);
            int ident = AddOPCItem(conn, group, kIdent);
            int confirm = AddOPCItem(conn, group, "ns=1;s=Esteira.Confirmacao");
            if (confirm < 0) {
                state.SkipWithError("set-up failed");
                return;
            }
            // "Ready", as a station says it: the PLC hands a box only to a
            // station that wrote "1".
            OpcVariant text{};
            text.type = OPC_TEXT;
            std::strcpy(text.text, "1");
            if (!WriteOPCItem(conn, group, confirm, &text, 0)) {
                state.SkipWithError("ready write failed");
                return;
            }
            OpcVariant v{};
            std::vector<std::pair<int64_t, int64_t>> seen;  // change, write (ns)
            for (int box = 0; box < kBoxes; ++box) {
                timed.send("7891000012345678901  01%12345g");
                do {
                    if (WaitOPCItemChange(conn, group, ident, 5000) != OPC_WAIT_CHANGED) break;
                    ReadOPCItem(conn, group, ident, &v, nullptr, nullptr);
                } while (v.integer != 1);
                int64_t change = 0, write = 0, ignored = 0;
                GetOPCItemTimes(conn, group, ident, &change, &ignored);
                std::strcpy(text.text, "0");
                WriteOPCItem(conn, group, confirm, &text, 0);
                GetOPCItemTimes(conn, group, confirm, &ignored, &write);
                std::strcpy(text.text, "1");
                WriteOPCItem(conn, group, confirm, &text, 0);
                if (timed.waitFor("confirmou").empty()) break;
                seen.emplace_back(change, write);
                // As on the line: the identifier rests at 0 before the next
                // box (a 1-0-1 within one sampling interval is never seen).
                while (v.integer != 0 && WaitOPCItemChange(conn, group, ident, 5000) == OPC_WAIT_CHANGED)
                    ReadOPCItem(conn, group, ident, &v, nullptr, nullptr);
            }
            DisconnectOPC(conn);
            // The timing file: "box raised_ns saw0_ns saw1_ns" per box,
            // written just after the simulator reports the box done; the
            // answer to a directive comes after that.
            timed.send("!sleep 0");
            timed.waitFor("esperou 0 ms");
            FILE* f = std::fopen(tmpl, "r");
            long long idx, raised, saw0;
            char saw1[64];
            size_t k = 0;
            while (f && k < seen.size() && std::fscanf(f, "%lld %lld %lld %63s", &idx, &raised, &saw0, saw1) == 4) {
                changeUs.push_back(double(seen[k].first - raised) / 1000);
                writeUs.push_back(double(saw0 - seen[k].second) / 1000);
                ++k;
            }
            if (f) std::fclose(f);
        }
        if (changeUs.size() < 3) {
            state.SkipWithError("too few boxes timed");
            break;
        }
        state.counters["boxes"] = double(changeUs.size());
        state.counters["change_us_median"] = mediana(changeUs);
        state.counters["change_us_max"] = *std::max_element(changeUs.begin(), changeUs.end());
        state.counters["write_us_median"] = mediana(writeUs);
    }
    std::remove(tmpl);
}
BENCHMARK(BM_ChangeAndWriteLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A loop that polls all 34 station items without pausing, for 10 s.
const double kSegundosCpu = segundos(10, 0.5);
void BM_BufferedPollLoopCpu(benchmark::State& state) {
    Link link(true);
    int items[34];
    items[0] = link.item;
    items[1] = AddOPCItem(link.conn, link.group, "ns=1;s=Esteira.Confirmacao");
    for (int i = 0; i < 32; ++i)
        items[2 + i] = AddOPCItem(link.conn, link.group, ("ns=1;s=Esteira.Dados[" + std::to_string(i) + "]").c_str());
    for (auto _ : state) {
        double cpu0 = cpuSegundos();
        auto t0 = std::chrono::steady_clock::now();
        auto end = t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(kSegundosCpu));
        long reads = 0;
        OpcVariant v{};
        while (std::chrono::steady_clock::now() < end) {
            for (int item : items) reads += ReadOPCItem(link.conn, link.group, item, &v, nullptr, nullptr);
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (cpuSegundos() - cpu0) / wall;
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
        double cpu0 = cpuSegundos();
        auto t0 = std::chrono::steady_clock::now();
        // Idle on purpose: the figure is what the library spends on its own.
        std::this_thread::sleep_for(std::chrono::duration<double>(kSegundosCpu));
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (cpuSegundos() - cpu0) / wall;
    }
}
BENCHMARK(BM_BufferedIdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int status = zelta::bench::rodarBenchmarks();
    benchmark::Shutdown();
    return status;
}
