#pragma once
// What the benchmarks compute and read alike: percentiles and medians of a
// sample, the process's CPU time, sizes from the environment or the command
// line.
#include <cstddef>
#include <vector>

namespace zelta::bench {

// The p-th percentile (0..100, nearest rank); 0 for an empty sample.
double percentil(std::vector<double> v, double p);
// The median (the mean of the two middle values for an even count); 0 for an
// empty sample.
double mediana(std::vector<double> v);
double maximo(const std::vector<double> &v);

// One report line: p50, p99, max and the count, in ms.
void resumo(const char *nome, const std::vector<double> &ms);

// User plus system CPU seconds of the whole process so far.
double cpuSegundos();

// The test suite's smoke pass (ZELTA_BENCH_FUMACA=1): every benchmark runs
// to its end with small sizes and short times; its figures mean nothing.
bool fumaca();
// normal, or naFumaca in the smoke pass.
int tamanho(int normal, int naFumaca);
double segundos(double normal, double naFumaca);

// A run that did not do what it measures (boxes that never ended, nothing
// recorded): said on stderr, and the program's exit status becomes 1, so
// the smoke pass sees a broken benchmark. Its figures are printed still.
void falha(const char *texto);
int statusSaida();

// An integer from the environment variable nome, or padrao.
int ambiente(const char *nome, int padrao);
// The integer after the option nome on the command line, or padrao.
int argumento(int argc, char **argv, const char *nome, int padrao);

} // namespace zelta::bench
