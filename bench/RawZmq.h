#pragma once

// Raw libzmq ends shared by the benchmarks: a Router that counts whole
// messages, and a Dealer that sends fixed frames.
#include <zmq.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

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
  void WaitFor(uint64_t ATotal) const {
    while (FCount.load() < ATotal) std::this_thread::yield();
  }

 private:
  void Run() {
    zmq_msg_t msg;
    zmq_msg_init(&msg);
    while (!FStop) {
      zmq_pollitem_t item{FSocket, 0, ZMQ_POLLIN, 0};
      if (zmq_poll(&item, 1, 10) <= 0) continue;
      while (zmq_msg_recv(&msg, FSocket, ZMQ_DONTWAIT) >= 0)
        if (!zmq_msg_more(&msg)) FCount.fetch_add(1);
    }
    zmq_msg_close(&msg);
  }

  void* FContext;
  void* FSocket;
  std::string FEndpoint;
  std::atomic<bool> FStop{false};
  std::atomic<uint64_t> FCount{0};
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

}  // namespace benchzmq
