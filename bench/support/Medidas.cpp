/*
 * Small statistics and configuration helpers shared by the benchmarks. They cover sample
 * summaries, process CPU time, smoke-pass switches, a process-wide failure flag that decides the
 * exit status, and integer reads from the environment or argv.
 */
#include "Medidas.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelta::bench {

double percentil(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // The index is p/100*(n-1) rounded to the nearest integer. With 5 values, p=99 gives
    // 0.99*4+0.5=4.46, so index 4, the maximum; p=50 gives 2.5, so index 2. The min caps p above
    // 100.
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}

double mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    // For {1,2,3,4}, m=2 and the result is (2+3)/2=2.5. For {1,2,3}, the result is v[1]=2.
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double maximo(const std::vector<double> &v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

void resumo(const char *nome, const std::vector<double> &ms) {
    std::printf("  %-44s p50 %7.3f ms   p99 %7.3f ms   máx %7.3f ms   (%zu amostras)\n", nome, percentil(ms, 50),
                percentil(ms, 99), maximo(ms), ms.size());
}

double cpuSegundos() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds are summed separately. For example, 1 s 600000 µs user plus 0 s
    // 500000 µs system gives 1 + 1.1 = 2.1.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool fumaca() {
    const char *v = std::getenv("ZELTA_BENCH_FUMACA");
    // Any non-empty value other than "0" turns the smoke pass on, including words such as "false".
    return v && *v && std::strcmp(v, "0") != 0;
}

int tamanho(int normal, int naFumaca) { return fumaca() ? naFumaca : normal; }
double segundos(double normal, double naFumaca) { return fumaca() ? naFumaca : normal; }

namespace {
// Atomic, so falha may be called from several threads at once.
std::atomic<bool> g_falhou{false};
}

void falha(const char *texto) {
    std::fprintf(stderr, "bench: falha: %s\n", texto);
    g_falhou = true;
}

int statusSaida() { return g_falhou ? 1 : 0; }

int ambiente(const char *nome, int padrao) {
    const char *v = std::getenv(nome);
    // atoi gives 0 for a non-numeric value; padrao is used only when the variable is unset or
    // empty.
    return v && *v ? std::atoi(v) : padrao;
}

int argumento(int argc, char **argv, const char *nome, int padrao) {
    // The loop stops at argc-1, so an option given last with no value is ignored and padrao is
    // returned. The first occurrence wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], nome) == 0) return std::atoi(argv[i + 1]);
    return padrao;
}

} // namespace zelta::bench
