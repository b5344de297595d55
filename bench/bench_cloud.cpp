// The log client's Send through the cloud logger against raw libzmq sending
// the same bytes, both into one raw libzmq Router on loopback.
//
//   *_Throughput/T: T caller threads log a batch; the time runs until the
//                   receiver has every message (messages per second).
//   *_CallerCost/T: median and mean time one log call takes on its caller's
//                   thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/RawZmq.h"
#include "client/liblogtest.h"
#include "client/wisp.Modules.h"
#include "cloudlogging/x.CloudLogging.h"
#include "mq/ZMQ.Checksum.h"
#include "rtl/DateTime.h"
#include "rtl/SysInfo.h"
#include "rtl/Thread.h"

namespace {

using namespace std::chrono_literals;
using benchzmq::Receiver;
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
  const std::vector<uint8_t> bytes = wisp::ProtocolBuffer::Encode(record);
  const std::string encoded(bytes.begin(), bytes.end());
  wisp::TMurmurHash2A hash;
  const std::string body = "\x05" + Service + encoded;
  hash.Add(body.data(), body.size());
  const uint32_t sum = hash.Finish();
  std::string le(4, '\0');
  std::memcpy(le.data(), &sum, 4);
  return {"", "\x05", Service, encoded, le};
}

void LogOne() { wisp::logtest->Send(rtl::Variant(Text), wisp::xNormal); }

// Points the process-wide client at AReceiver and waits until its
// introduction arrived; returns the receiver's count then.
uint64_t ConnectClient(Receiver& AReceiver) {
  CloudLog::Disconnect();
  const std::string& e = AReceiver.Endpoint();
  wisp::logtest->Init("127.0.0.1", Service, std::stoi(e.substr(e.rfind(':') + 1)));
  AReceiver.WaitFor(2);  // "connected" and the information text
  return AReceiver.Count();
}

uint64_t Dropped() {
  wisp::TgoCloudLogger* logger = CloudLog::Logger();
  return logger ? logger->DroppedCount() : 0;
}

// Runs ASendOne(thread) Batch times over AThreads threads.
template <class ASend>
void RunBatch(int AThreads, ASend ASendOne) {
  std::vector<std::thread> callers;
  for (int t = 0; t < AThreads; ++t)
    callers.emplace_back([&, t] {
      for (int i = 0; i < Batch / AThreads; ++i) ASendOne(t);
    });
  for (auto& c : callers) c.join();
}

void BM_LogTest_Throughput(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  uint64_t expected = ConnectClient(receiver);
  uint64_t sent = 0;
  for (auto _ : state) {
    RunBatch(threads, [](int) { LogOne(); });
    sent += uint64_t(Batch / threads) * threads;
    receiver.WaitFor(expected + sent - Dropped());
  }
  state.SetItemsProcessed(int64_t(sent));
  state.counters["dropped"] = double(Dropped());
  CloudLog::Disconnect();
}

void BM_Raw_Throughput(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  void* context = zmq_ctx_new();
  {
    // One socket per thread: libzmq sockets are not shared between threads.
    std::vector<std::unique_ptr<benchzmq::RawSender>> senders;
    for (int t = 0; t < threads; ++t)
      senders.push_back(
          std::make_unique<benchzmq::RawSender>(context, receiver.Endpoint(), LogFrames()));
    uint64_t expected = 0;
    for (auto _ : state) {
      RunBatch(threads, [&](int t) { senders[t]->Send(); });
      expected += uint64_t(Batch / threads) * threads;
      receiver.WaitFor(expected);
    }
    state.SetItemsProcessed(int64_t(expected));
  }
  zmq_ctx_term(context);
}

// Times every call on its caller's thread; between batches the protocol
// thread drains untimed, so no call meets a full backlog.
void BM_LogTest_CallerCost(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  ConnectClient(receiver);
  std::vector<int64_t> all;
  std::mutex lock;
  for (auto _ : state) {
    RunBatch(threads, [&](int) {
      const auto started = std::chrono::steady_clock::now();
      LogOne();
      const int64_t ns = (std::chrono::steady_clock::now() - started).count();
      std::lock_guard guard(lock);
      all.push_back(ns);
    });
    state.PauseTiming();
    while (CloudLog::Logger()->Backlog() > 0) std::this_thread::sleep_for(1ms);
    state.ResumeTiming();
  }
  std::nth_element(all.begin(), all.begin() + all.size() / 2, all.end());
  state.counters["median_ns"] = double(all[all.size() / 2]);
  int64_t total = 0;
  for (int64_t ns : all) total += ns;
  state.counters["mean_ns"] = double(total) / double(all.size());
  CloudLog::Disconnect();
}

void BM_Raw_CallerCost(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  void* context = zmq_ctx_new();
  {
    std::vector<std::unique_ptr<benchzmq::RawSender>> senders;
    for (int t = 0; t < threads; ++t)
      senders.push_back(
          std::make_unique<benchzmq::RawSender>(context, receiver.Endpoint(), LogFrames()));
    std::vector<int64_t> all;
    std::mutex lock;
    uint64_t expected = 0;
    for (auto _ : state) {
      RunBatch(threads, [&](int t) {
        const auto started = std::chrono::steady_clock::now();
        senders[t]->Send();
        const int64_t ns = (std::chrono::steady_clock::now() - started).count();
        std::lock_guard guard(lock);
        all.push_back(ns);
      });
      expected += uint64_t(Batch / threads) * threads;
      state.PauseTiming();
      receiver.WaitFor(expected);
      state.ResumeTiming();
    }
    std::nth_element(all.begin(), all.begin() + all.size() / 2, all.end());
    state.counters["median_ns"] = double(all[all.size() / 2]);
    int64_t total = 0;
    for (int64_t ns : all) total += ns;
    state.counters["mean_ns"] = double(total) / double(all.size());
  }
  zmq_ctx_term(context);
}

BENCHMARK(BM_LogTest_Throughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Throughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogTest_CallerCost)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_CallerCost)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  wisp::ModuleScope modules;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
