// Client-protocol sending against raw libzmq sending the same frames, both
// into one raw libzmq Router on loopback.
//
//   *_Throughput/T: T caller threads send a batch; the time runs until the
//                   receiver has every message (messages per second).
//   *_CallerSend:   what one Send costs the calling thread.
#include <benchmark/benchmark.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/RawZmq.h"
#include "client/wisp.Modules.h"
#include "mq/ZMQ.Checksum.h"
#include "mq/ZMQ.ClientProtocol.h"

namespace {

using namespace std::chrono_literals;
using wisp::PZMessage;
using wisp::TZMessage;

const std::string Service = "bench";
const std::string Payload(100, 'x');
constexpr int Batch = 20000;

using benchzmq::Receiver;

// The frames a client request carries on the wire, checksum included.
std::vector<std::string> RequestFrames() {
  wisp::TMurmurHash2A hash;
  std::string body = "\x05" + Service + Payload;
  hash.Add(body.data(), body.size());
  uint32_t sum = hash.Finish();
  std::string le(4, '\0');
  std::memcpy(le.data(), &sum, 4);
  return {"", "\x05", Service, Payload, le};
}

// A raw Dealer sending the same frames as the client protocol does.
struct RawSender : benchzmq::RawSender {
  RawSender(void* AContext, const std::string& AEndpoint)
      : benchzmq::RawSender(AContext, AEndpoint, RequestFrames()) {}
};

void ProtocolSend(wisp::TZMQClientProtocol& AClient) {
  PZMessage msg = TZMessage::Create();
  msg->PushMemory(Payload.data(), int(Payload.size()));
  AClient.Send(Service, msg);
}

void BM_Protocol_Throughput(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  wisp::TZMQClientProtocol client;
  client.Connect(receiver.Endpoint(), "", wisp::TZSocketType::Dealer);
  uint64_t expected = 0;
  for (auto _ : state) {
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t)
      callers.emplace_back([&] {
        for (int i = 0; i < Batch / threads; ++i) ProtocolSend(client);
      });
    for (auto& c : callers) c.join();
    expected += uint64_t(Batch / threads) * threads;
    receiver.WaitFor(expected - client.DroppedCount());
  }
  state.SetItemsProcessed(int64_t(expected));
  state.counters["dropped"] = double(client.DroppedCount());
}

void BM_Raw_Throughput(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  void* context = zmq_ctx_new();
  {
    // One socket per thread: libzmq sockets are not shared between threads.
    std::vector<std::unique_ptr<RawSender>> senders;
    for (int t = 0; t < threads; ++t)
      senders.push_back(std::make_unique<RawSender>(context, receiver.Endpoint()));
    uint64_t expected = 0;
    for (auto _ : state) {
      std::vector<std::thread> callers;
      for (int t = 0; t < threads; ++t)
        callers.emplace_back([&, t] {
          for (int i = 0; i < Batch / threads; ++i) senders[t]->Send();
        });
      for (auto& c : callers) c.join();
      expected += uint64_t(Batch / threads) * threads;
      receiver.WaitFor(expected);
    }
    state.SetItemsProcessed(int64_t(expected));
  }
  zmq_ctx_term(context);
}

// Sends one batch from AThreads threads and returns the mean time one Send
// took on its caller's thread, in nanoseconds.
template <class ASend>
double TimedBatch(int AThreads, ASend ASendOne) {
  std::atomic<int64_t> spent{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < AThreads; ++t)
    callers.emplace_back([&, t] {
      const auto started = std::chrono::steady_clock::now();
      for (int i = 0; i < Batch / AThreads; ++i) ASendOne(t);
      spent += (std::chrono::steady_clock::now() - started).count();
    });
  for (auto& c : callers) c.join();
  return double(spent.load()) / double(Batch / AThreads * AThreads);
}

// The caller's share: each batch is timed on the callers' threads, then the
// protocol thread is let drain it untimed, so no Send meets a full backlog.
void BM_Protocol_CallerSend(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  wisp::TZMQClientProtocol client;
  client.Connect(receiver.Endpoint(), "", wisp::TZSocketType::Dealer);
  double total = 0;
  for (auto _ : state) {
    total += TimedBatch(threads, [&](int) { ProtocolSend(client); });
    while (client.Backlog() > 0) std::this_thread::sleep_for(1ms);
  }
  state.counters["ns_per_send"] = total / double(state.iterations());
  state.counters["dropped"] = double(client.DroppedCount());
}

void BM_Raw_CallerSend(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  void* context = zmq_ctx_new();
  {
    std::vector<std::unique_ptr<RawSender>> senders;
    for (int t = 0; t < threads; ++t)
      senders.push_back(std::make_unique<RawSender>(context, receiver.Endpoint()));
    double total = 0;
    uint64_t expected = 0;
    for (auto _ : state) {
      total += TimedBatch(threads, [&](int t) { senders[t]->Send(); });
      expected += uint64_t(Batch / threads) * threads;
      receiver.WaitFor(expected);
    }
    state.counters["ns_per_send"] = total / double(state.iterations());
  }
  zmq_ctx_term(context);
}

BENCHMARK(BM_Protocol_Throughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Throughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Protocol_CallerSend)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_CallerSend)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  wisp::ModuleScope modules;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
