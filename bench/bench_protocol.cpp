// Client-protocol sending against raw libzmq sending the same frames, both
// into one raw libzmq Router on loopback.
//
//   *_Throughput/T: T caller threads send a batch; the time runs until the
//                   receiver has every message (messages per second).
//   *_CallerSend:   what one Send costs the calling thread.
#include <benchmark/benchmark.h>
#include <zmq.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/RawZmq.h"
#include "mq/ZMQ.ClientProtocol.h"

namespace {

using namespace std::chrono_literals;
using wisp::PZMessage;
using wisp::TZMessage;

const std::string Service = "bench";
const std::string Payload(100, 'x');
constexpr int Batch = 20000;

using benchzmq::CallTimes;
using benchzmq::RawCallerCost;
using benchzmq::RawThroughput;
using benchzmq::Receiver;
using benchzmq::RequestFrames;
using benchzmq::RunBatch;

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
    expected += RunBatch(threads, Batch, [&](int) { ProtocolSend(client); });
    receiver.WaitFor(expected - client.DroppedCount());
  }
  state.SetItemsProcessed(int64_t(expected));
  state.counters["dropped"] = double(client.DroppedCount());
}

void BM_Raw_Throughput(benchmark::State& state) {
  RawThroughput(state, RequestFrames(Service, Payload), Batch);
}

// The caller's share: each batch is timed on the callers' threads, then the
// protocol thread is let drain it untimed, so no Send meets a full backlog.
void BM_Protocol_CallerSend(benchmark::State& state) {
  const int threads = int(state.range(0));
  Receiver receiver;
  wisp::TZMQClientProtocol client;
  client.Connect(receiver.Endpoint(), "", wisp::TZSocketType::Dealer);
  CallTimes times;
  for (auto _ : state) {
    RunBatch(threads, Batch, [&](int t) { times.Time(t, [&] { ProtocolSend(client); }); });
    state.PauseTiming();
    while (client.Backlog() > 0) std::this_thread::sleep_for(1ms);
    state.ResumeTiming();
  }
  times.Report(state);
  state.counters["dropped"] = double(client.DroppedCount());
}

void BM_Raw_CallerSend(benchmark::State& state) {
  CallTimes times;
  RawCallerCost(state, RequestFrames(Service, Payload), Batch, times);
  times.Report(state);
}

BENCHMARK(BM_Protocol_Throughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Throughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Protocol_CallerSend)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_CallerSend)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
