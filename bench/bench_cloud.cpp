// The log client's Send through the cloud logger against raw libzmq sending
// the same bytes, both into one raw libzmq Router on loopback.
//
//   *_Throughput/T: T caller threads log a batch; the time runs until the
//                   receiver has every message (messages per second).
//   *_CallerCost/T: median and mean time one log call takes on its caller's
//                   thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/LogClient.h"
#include "bench/RawZmq.h"
#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.h"
#include "rtl/DateTime.h"
#include "rtl/SysInfo.h"
#include "rtl/Thread.h"

namespace {

using namespace std::chrono_literals;
using benchzmq::CallTimes;
using benchzmq::RawCallerCost;
using benchzmq::RawThroughput;
using benchzmq::Receiver;
using benchzmq::RunBatch;
using wisp::CloudLog;

const std::string Service = "bench";
const std::string Text = "benchmark message: a log line of ordinary length, 0123456789";
constexpr int Batch = 20000;

// The frames the cloud logger puts on the wire for one log call.
std::vector<std::string> LogFrames() {
  wisp::TgoLogMessageProtocol record;
  record.MessageText = Text;
  record.Level = wisp::TgoLogLevel::FYI;
  record.ProcessId = uint32_t(rtl::ProcessId());
  record.ThreadId = uint32_t(rtl::CurrentThreadId());
  record.AppName = rtl::ExecutableNameWithoutExtension();
  record.TimeStamp = double(rtl::Now());
  record.LogClass = "MASTER";
  record.ClientID = record.TimeStamp + record.ProcessId;
  const std::vector<uint8_t> bytes = rtl::ProtocolBuffer::Encode(record);
  return benchzmq::RequestFrames(Service, std::string(bytes.begin(), bytes.end()));
}

void LogOne() { wisp::logtest->Send(rtl::Variant(Text), wisp::xNormal); }

uint64_t ConnectClient(Receiver& AReceiver) {
  return benchzmq::ConnectClient(AReceiver, Service);
}

uint64_t Dropped() {
  wisp::TgoCloudLogger* logger = CloudLog::Logger();
  return logger ? logger->DroppedCount() : 0;
}

void BM_LogTest_Throughput(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  uint64_t expected = ConnectClient(receiver);
  uint64_t sent = 0;
  for (auto _ : state) {
    sent += RunBatch(threads, Batch, [](int) { LogOne(); });
    receiver.WaitFor(expected + sent - Dropped());
  }
  state.SetItemsProcessed(int64_t(sent));
  state.counters["dropped"] = double(Dropped());
  CloudLog::Disconnect();
}

void BM_Raw_Throughput(benchmark::State& state) { RawThroughput(state, LogFrames(), Batch); }

// Times every call on its caller's thread; between batches the protocol
// thread drains untimed, so no call meets a full backlog.
void BM_LogTest_CallerCost(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  ConnectClient(receiver);
  CallTimes times;
  for (auto _ : state) {
    RunBatch(threads, Batch, [&](int) { times.Time(LogOne); });
    state.PauseTiming();
    benchzmq::DrainBacklog();
    state.ResumeTiming();
  }
  state.counters["median_ns"] = times.Median();
  state.counters["mean_ns"] = times.Mean();
  CloudLog::Disconnect();
}

void BM_Raw_CallerCost(benchmark::State& state) {
  CallTimes times;
  RawCallerCost(state, LogFrames(), Batch, times);
  state.counters["median_ns"] = times.Median();
  state.counters["mean_ns"] = times.Mean();
}

BENCHMARK(BM_LogTest_Throughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Throughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogTest_CallerCost)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_CallerCost)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
