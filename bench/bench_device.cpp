// One live GetInfo of the device record on this machine: refreshing the
// operating-system, DMI and network components, rendering the record with
// its adapters to JSON and the key=value lines. Init sends the lines, so
// this is what a client's start costs for its introduction. In ms.
#include <benchmark/benchmark.h>

#include "device/libloginfo.h"

namespace {

void BM_GetInfo(benchmark::State& state) {
  auto info = wisp::tLogInfo::createAndGet();
  for (auto _ : state) {
    info->GetInfo();
    benchmark::DoNotOptimize(info->json().data());
  }
  if (!info->ParseError().empty()) state.SkipWithError(info->ParseError().c_str());
}
BENCHMARK(BM_GetInfo)->Unit(benchmark::kMillisecond);

}  // namespace
