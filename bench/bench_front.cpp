// What a log call costs its caller through the front (wisp/wisp.Log.h)
// against the log client's own per-class logger, into one raw libzmq Router
// on loopback. Single thread; median and mean of every timed call.
//
//   LogTest_Text:  tlogtest::Send of a ready text.
//   Front_Text:    Logger::info of the same text, no arguments.
//   Front_Format:  Logger::info building the same text from two arguments.
//   LogTest_Off, Front_Off: the class switched off in the configuration.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/LogClient.h"
#include "bench/RawZmq.h"
#include "client/liblogtest.h"
#include "rtl/Variant.h"
#include "wisp/wisp.Log.h"

namespace {

using benchzmq::CallTimes;
using benchzmq::Receiver;
using benchzmq::RunBatch;

const std::string Service = "bench";
const std::string ClassName = "bench_front";
const std::string Text = "benchmark message: a log line of ordinary length, 0123456789";
constexpr int Batch = 20000;

template <class ACall>
void CallerCost(benchmark::State& state, bool AEnabled, ACall ACallOne) {
  Receiver receiver;
  benchzmq::ConnectClient(receiver, Service);
  wisp::LogConfig->GetClass(ClassName)->Setenable(AEnabled);
  CallTimes times;
  for (auto _ : state) {
    RunBatch(1, Batch, [&](int t) { times.Time(t, ACallOne); });
    state.PauseTiming();
    benchzmq::DrainBacklog();
    state.ResumeTiming();
  }
  times.Report(state);
  wisp::LogConfig->GetClass(ClassName)->Setenable(true);
  wisp::CloudLog::Disconnect();
}

void LogTestText() { wisp::NamedLogger(ClassName)->Send(rtl::Variant(Text)); }

const wisp::Logger& Front() {
  static const wisp::Logger log(ClassName);
  return log;
}
void FrontText() { Front().info("benchmark message: a log line of ordinary length, 0123456789"); }
void FrontFormat() {
  Front().info("benchmark message: {} of ordinary length, {}", "a log line", 123456789);
}

void BM_LogTest_Text(benchmark::State& state) { CallerCost(state, true, LogTestText); }
void BM_Front_Text(benchmark::State& state) { CallerCost(state, true, FrontText); }
void BM_Front_Format(benchmark::State& state) { CallerCost(state, true, FrontFormat); }
void BM_LogTest_Off(benchmark::State& state) { CallerCost(state, false, LogTestText); }
void BM_Front_Off(benchmark::State& state) { CallerCost(state, false, FrontFormat); }

BENCHMARK(BM_LogTest_Text)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Front_Text)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Front_Format)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogTest_Off)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Front_Off)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
