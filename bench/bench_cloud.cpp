// The log client's Send through the cloud logger against raw libzmq sending
// the same bytes, both into one raw libzmq Router on loopback.
//
//   *_Throughput/T: T caller threads log a batch; the time runs until the
//                   receiver has every message (messages per second).
//   *_CallerCost/T: p50, p99, p99.9 and the maximum of the time one log call
//                   takes on its caller's thread.
//   *_Latency:      log call to receipt at the broker, one message at a time.
//   LogTest_BrokerAbsent: the caller's cost while nobody listens and the
//                   backlog is full, so every call is dropped and counted.
//   LogTest_BacklogMemory: what a full backlog (100,000 messages of 100-byte
//                   text, nobody listening) adds to the process.
#include <benchmark/benchmark.h>
#include <malloc.h>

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
const std::string Text100(100, 't');
constexpr int Batch = 20000;
constexpr int LatencySamples = 300;
constexpr int FullBacklog = 100000;

// The record the cloud logger encodes for one log call of AText.
wisp::TgoLogMessageProtocol LogRecord(const std::string& AText) {
  wisp::TgoLogMessageProtocol record;
  record.MessageText = AText;
  record.Level = wisp::TgoLogLevel::FYI;
  record.ProcessId = uint32_t(rtl::ProcessId());
  record.ThreadId = uint32_t(rtl::CurrentThreadId());
  record.AppName = rtl::ExecutableNameWithoutExtension();
  record.TimeStamp = double(rtl::Now());
  record.LogClass = "MASTER";
  record.ClientID = record.TimeStamp + record.ProcessId;
  return record;
}

// The frames the cloud logger puts on the wire for one log call.
std::vector<std::string> LogFrames() {
  const std::vector<uint8_t> bytes = rtl::ProtocolBuffer::Encode(LogRecord(Text));
  return benchzmq::RequestFrames(Service, std::string(bytes.begin(), bytes.end()));
}

void LogOne() { wisp::logtest->Send(rtl::Variant(Text), wisp::xNormal); }

// A loopback port where nobody listens.
int AbsentPort() {
  const std::string e = benchzmq::FreeEndpoint();
  return std::stoi(e.substr(e.rfind(':') + 1));
}

// Points the process-wide client at a broker that is not there.
void ConnectAbsent() {
  CloudLog::Disconnect();
  wisp::logtest->Init("127.0.0.1", Service, AbsentPort());
}

// Points the process-wide client at AReceiver and waits until its
// introduction arrived; returns the receiver's count then.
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
    RunBatch(threads, Batch, [&](int t) { times.Time(t, LogOne); });
    state.PauseTiming();
    benchzmq::DrainBacklog();
    state.ResumeTiming();
  }
  times.Report(state);
  CloudLog::Disconnect();
}

void BM_Raw_CallerCost(benchmark::State& state) {
  CallTimes times;
  RawCallerCost(state, LogFrames(), Batch, times);
  times.Report(state);
}

void BM_LogTest_Latency(benchmark::State& state) {
  Receiver receiver;
  ConnectClient(receiver);
  benchzmq::OneAtATime(state, receiver, LatencySamples, LogOne);
  CloudLog::Disconnect();
}

void BM_Raw_Latency(benchmark::State& state) {
  benchzmq::RawLatency(state, LogFrames(), LatencySamples);
}

void BM_LogTest_BrokerAbsent(benchmark::State& state) {
  ConnectAbsent();
  wisp::TgoCloudLogger* logger = CloudLog::Logger();
  while (logger->Backlog() < logger->MaxBacklog()) LogOne();
  const uint64_t droppedBefore = logger->DroppedCount();
  CallTimes times;
  uint64_t calls = 0;
  for (auto _ : state) calls += RunBatch(1, Batch, [&](int t) { times.Time(t, LogOne); });
  times.Report(state);
  state.counters["dropped"] = double(logger->DroppedCount() - droppedBefore);
  state.counters["calls"] = double(calls);
  CloudLog::Disconnect();
}

// Resident and heap growth from an empty to a full backlog, per message and
// against the bytes of the records themselves.
void BM_LogTest_BacklogMemory(benchmark::State& state) {
  const double record = double(rtl::ProtocolBuffer::Encode(LogRecord(Text100)).size());
  for (auto _ : state) {
    ConnectAbsent();
    wisp::TgoCloudLogger* logger = CloudLog::Logger();
    malloc_trim(0);
    const int64_t rss = rtl::WorkingSetSize();
    const size_t heap = mallinfo2().uordblks;
    const uint64_t dropped = logger->DroppedCount();
    for (int i = 0; i < FullBacklog; ++i)
      wisp::logtest->Send(rtl::Variant(Text100), wisp::xNormal);
    // Held in our backlog or, up to its high-water mark, in the socket's.
    const double messages = double(FullBacklog) - double(logger->DroppedCount() - dropped);
    state.counters["rss_MB"] = double(rtl::WorkingSetSize() - rss) / 1e6;
    state.counters["heap_MB"] = double(mallinfo2().uordblks - heap) / 1e6;
    state.counters["heap_B_per_msg"] = double(mallinfo2().uordblks - heap) / messages;
    state.counters["record_B"] = record;
    state.counters["held"] = messages;
    CloudLog::Disconnect();
  }
}

BENCHMARK(BM_LogTest_BacklogMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogTest_Throughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Throughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogTest_CallerCost)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_CallerCost)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogTest_Latency)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Latency)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogTest_BrokerAbsent)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
