/*
 * Runs every registered benchmark through a console reporter subclass. The subclass counts runs
 * that ended with an error and writes each one's name and message to stderr, then lets the normal
 * console output follow. That count becomes the process exit status.
 */
#include "Benchmarks.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace zelta::bench {
namespace {

class ConsoleComErros : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.error_occurred) {
                ++erros;
                std::fprintf(stderr, "bench: %s: %s\n", r.benchmark_name().c_str(), r.error_message.c_str());
            }
        ConsoleReporter::ReportRuns(runs);
    }
    int erros = 0;
};

} // namespace

int rodarBenchmarks() {
    ConsoleComErros console;
    benchmark::RunSpecifiedBenchmarks(&console);
    return console.erros > 0 ? 1 : 0;
}

} // namespace zelta::bench
