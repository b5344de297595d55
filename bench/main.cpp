// Benchmark main: the modules start first, as in the application.
#include <benchmark/benchmark.h>

#include "wisp/wisp.Modules.h"

int main(int argc, char** argv) {
  wisp::ModuleScope modules;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
