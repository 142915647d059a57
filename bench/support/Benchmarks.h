#pragma once
// Runs the registered Google Benchmark cases (after benchmark::Initialize)
// on the console and returns the exit status: 1 when a case stopped with an
// error (SkipWithError), which the library itself does not report in it, so
// the smoke pass sees a broken case.
namespace zelta::bench {

int rodarBenchmarks();

} // namespace zelta::bench
