#pragma once

// Raw libzmq ends shared by the benchmarks: a Router that counts whole
// messages, and Dealers that send fixed frames; and the batch runner.
#include <benchmark/benchmark.h>
#include <zmq.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/Histogram.h"
#include "mq/ZMQ.Checksum.h"

namespace benchzmq {

// Counts whole messages arriving on a raw Router.
class Receiver {
 public:
  Receiver() : FContext(zmq_ctx_new()), FSocket(zmq_socket(FContext, ZMQ_ROUTER)) {
    int hwm = 0;  // never the bottleneck
    zmq_setsockopt(FSocket, ZMQ_RCVHWM, &hwm, sizeof(hwm));
    zmq_bind(FSocket, "tcp://127.0.0.1:*");
    char endpoint[256];
    size_t size = sizeof(endpoint);
    zmq_getsockopt(FSocket, ZMQ_LAST_ENDPOINT, endpoint, &size);
    FEndpoint = endpoint;
    FThread = std::thread([this] { Run(); });
  }
  ~Receiver() {
    FStop = true;
    FThread.join();
    int linger = 0;
    zmq_setsockopt(FSocket, ZMQ_LINGER, &linger, sizeof(linger));
    zmq_close(FSocket);
    zmq_ctx_term(FContext);
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  const std::string& Endpoint() const { return FEndpoint; }
  uint64_t Count() const { return FCount.load(); }
  // steady_clock time (ns since its epoch) at which the latest message was
  // complete.
  int64_t LastArrival() const { return FLastArrival.load(); }
  // Sleeps between looks: on two cores a spinning waiter would take a core
  // from the senders it waits for.
  void WaitFor(uint64_t ATotal) const {
    while (FCount.load() < ATotal) std::this_thread::sleep_for(std::chrono::microseconds(20));
  }

 private:
  void Run() {
    zmq_msg_t msg;
    zmq_msg_init(&msg);
    while (!FStop) {
      zmq_pollitem_t item{FSocket, 0, ZMQ_POLLIN, 0};
      if (zmq_poll(&item, 1, 10) <= 0) continue;
      while (zmq_msg_recv(&msg, FSocket, ZMQ_DONTWAIT) >= 0)
        if (!zmq_msg_more(&msg)) {
          FLastArrival.store(std::chrono::steady_clock::now().time_since_epoch().count());
          FCount.fetch_add(1);
        }
    }
    zmq_msg_close(&msg);
  }

  void* FContext;
  void* FSocket;
  std::string FEndpoint;
  std::atomic<bool> FStop{false};
  std::atomic<uint64_t> FCount{0};
  std::atomic<int64_t> FLastArrival{0};
  std::thread FThread;
};

// A raw Dealer sending AFrames as one message on every Send.
class RawSender {
 public:
  RawSender(void* AContext, const std::string& AEndpoint, std::vector<std::string> AFrames)
      : FSocket(zmq_socket(AContext, ZMQ_DEALER)), FFrames(std::move(AFrames)) {
    zmq_connect(FSocket, AEndpoint.c_str());
  }
  ~RawSender() {
    int linger = 0;
    zmq_setsockopt(FSocket, ZMQ_LINGER, &linger, sizeof(linger));
    zmq_close(FSocket);
  }
  RawSender(const RawSender&) = delete;
  RawSender& operator=(const RawSender&) = delete;

  void Send() {
    for (size_t i = 0; i < FFrames.size(); ++i)
      zmq_send(FSocket, FFrames[i].data(), FFrames[i].size(),
               i + 1 < FFrames.size() ? ZMQ_SNDMORE : 0);
  }

 private:
  void* FSocket;
  std::vector<std::string> FFrames;
};

// One raw Dealer per caller thread on a context of their own: libzmq
// sockets are not shared between threads.
class RawSenders {
 public:
  RawSenders(int AThreads, const std::string& AEndpoint, const std::vector<std::string>& AFrames)
      : FContext(zmq_ctx_new()) {
    for (int t = 0; t < AThreads; ++t)
      FSenders.push_back(std::make_unique<RawSender>(FContext, AEndpoint, AFrames));
  }
  ~RawSenders() {
    FSenders.clear();
    zmq_ctx_term(FContext);
  }
  RawSenders(const RawSenders&) = delete;
  RawSenders& operator=(const RawSenders&) = delete;

  void Send(int AThread) { FSenders[size_t(AThread)]->Send(); }

 private:
  void* FContext;
  std::vector<std::unique_ptr<RawSender>> FSenders;
};

// A loopback endpoint where nothing listens (bound by libzmq and given back).
inline std::string FreeEndpoint() {
  void* context = zmq_ctx_new();
  void* socket = zmq_socket(context, ZMQ_ROUTER);
  zmq_bind(socket, "tcp://127.0.0.1:*");
  char endpoint[256];
  size_t size = sizeof(endpoint);
  zmq_getsockopt(socket, ZMQ_LAST_ENDPOINT, endpoint, &size);
  zmq_close(socket);
  zmq_ctx_term(context);
  return endpoint;
}

// The frames a client request for AService carries on the wire: delimiter,
// command 5, service, APayload and the checksum over the three before it.
inline std::vector<std::string> RequestFrames(const std::string& AService,
                                              const std::string& APayload) {
  wisp::TMurmurHash2A hash;
  const std::string body = "\x05" + AService + APayload;
  hash.Add(body.data(), body.size());
  const uint32_t sum = hash.Finish();
  std::string le(4, '\0');
  std::memcpy(le.data(), &sum, 4);
  return {"", "\x05", AService, APayload, le};
}

// Runs ASendOne(thread) ABatch times over AThreads threads; returns how many
// calls were made.
template <class ASend>
uint64_t RunBatch(int AThreads, int ABatch, ASend ASendOne) {
  std::vector<std::thread> callers;
  for (int t = 0; t < AThreads; ++t)
    callers.emplace_back([&, t] {
      for (int i = 0; i < ABatch / AThreads; ++i) ASendOne(t);
    });
  for (auto& c : callers) c.join();
  return uint64_t(ABatch / AThreads) * uint64_t(AThreads);
}

// Collects the time of single calls on up to MaxThreads threads, one
// histogram per thread so that timing takes no lock.
class CallTimes {
 public:
  static constexpr int MaxThreads = 8;

  template <class ACall>
  void Time(int AThread, ACall ACallOne) {
    const auto started = std::chrono::steady_clock::now();
    ACallOne();
    FPerThread[size_t(AThread)].Add((std::chrono::steady_clock::now() - started).count());
  }
  THistogram All() const {
    THistogram all;
    for (const auto& h : FPerThread) all.Merge(h);
    return all;
  }
  // p50, p99, p99.9 and the maximum, in nanoseconds.
  void Report(benchmark::State& state) const {
    const THistogram all = All();
    state.counters["p50_ns"] = all.Percentile(0.50);
    state.counters["p99_ns"] = all.Percentile(0.99);
    state.counters["p999_ns"] = all.Percentile(0.999);
    state.counters["max_ns"] = all.Max();
  }

 private:
  std::array<THistogram, MaxThreads> FPerThread;
};

// The raw baselines: the same frames sent by raw libzmq sockets, one per
// caller thread (state.range(0) threads), ABatch messages per iteration.
inline void RawThroughput(benchmark::State& state, const std::vector<std::string>& AFrames,
                          int ABatch) {
  const int threads = int(state.range(0));
  Receiver receiver;
  RawSenders senders(threads, receiver.Endpoint(), AFrames);
  uint64_t expected = 0;
  for (auto _ : state) {
    expected += RunBatch(threads, ABatch, [&](int t) { senders.Send(t); });
    receiver.WaitFor(expected);
  }
  state.SetItemsProcessed(int64_t(expected));
}

// Times every raw send on its caller's thread; the receiver drains untimed.
inline void RawCallerCost(benchmark::State& state, const std::vector<std::string>& AFrames,
                          int ABatch, CallTimes& times) {
  const int threads = int(state.range(0));
  Receiver receiver;
  RawSenders senders(threads, receiver.Endpoint(), AFrames);
  uint64_t expected = 0;
  for (auto _ : state) {
    expected += RunBatch(threads, ABatch, [&](int t) { times.Time(t, [&] { senders.Send(t); }); });
    state.PauseTiming();
    receiver.WaitFor(expected);
    state.ResumeTiming();
  }
}

// Sends one message at a time with ASendOne and waits until AReceiver has
// it: the time from the call to its receipt, ASamples times per iteration,
// with a pause between samples so that every message finds the sender idle.
template <class ASend>
THistogram OneAtATime(benchmark::State& state, const Receiver& AReceiver, int ASamples,
                      ASend ASendOne) {
  THistogram latency;
  for (auto _ : state) {
    for (int i = 0; i < ASamples; ++i) {
      const uint64_t before = AReceiver.Count();
      const int64_t started = std::chrono::steady_clock::now().time_since_epoch().count();
      ASendOne();
      AReceiver.WaitFor(before + 1);
      latency.Add(AReceiver.LastArrival() - started);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  state.counters["p50_us"] = latency.Percentile(0.50) / 1000;
  state.counters["p99_us"] = latency.Percentile(0.99) / 1000;
  state.counters["max_us"] = latency.Max() / 1000;
  return latency;
}

inline void RawLatency(benchmark::State& state, const std::vector<std::string>& AFrames,
                       int ASamples) {
  Receiver receiver;
  RawSenders senders(1, receiver.Endpoint(), AFrames);
  senders.Send(0);  // the connection is up before timing
  receiver.WaitFor(1);
  OneAtATime(state, receiver, ASamples, [&] { senders.Send(0); });
}

}  // namespace benchzmq
