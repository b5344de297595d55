#pragma once

// Shared pieces of the protocol tests: a raw Router standing in for the
// broker, and a protocol subclass that records what reaches its hooks.
#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mq/ZMQ.ClientProtocol.h"
#include "tests/support/RawPeer.h"
#include "tests/support/Wait.h"

namespace wisp::test {

inline std::string Concat(Frames::const_iterator AFirst, Frames::const_iterator ALast) {
  std::string all;
  for (auto it = AFirst; it != ALast; ++it) all += *it;
  return all;
}

// The checksum frame a sender appends to these frames.
inline std::string SumFrame(Frames::const_iterator AFirst, Frames::const_iterator ALast) {
  return LE32(ReferenceMurmur2A(Concat(AFirst, ALast)));
}

// A loopback endpoint where nothing listens (a port just given back).
inline std::string FreeEndpoint() {
  RawPeer probe(ZMQ_ROUTER);
  return probe.BindAny();
}

// The broker's side of the wire, made with raw libzmq: a Router that checks
// and adds the trailing checksum frame itself.
class RawBroker {
 public:
  RawBroker() : FPeer(ZMQ_ROUTER) {}
  explicit RawBroker(const std::string& AEndpoint) : FPeer(ZMQ_ROUTER) { Bind(AEndpoint); }

  std::string BindAny() { return FEndpoint = FPeer.BindAny(); }
  void Bind(const std::string& AEndpoint) {
    if (zmq_bind(FPeer.Socket(), AEndpoint.c_str()) != 0) throw std::runtime_error("raw bind");
    FEndpoint = AEndpoint;
  }
  const std::string& Endpoint() const { return FEndpoint; }

  // Whether a message arrives within ATimeoutMs.
  bool Readable(int ATimeoutMs) {
    zmq_pollitem_t item{FPeer.Socket(), 0, ZMQ_POLLIN, 0};
    return zmq_poll(&item, 1, ATimeoutMs) > 0;
  }
  // One message as it came off the wire, routing identity first. Remembers
  // the sender for Reply.
  Frames ReceiveRaw() {
    Frames frames = FPeer.Receive();
    FLastSender = frames.front();
    return frames;
  }
  // One message without identity and checksum, after checking the checksum
  // over everything behind the identity.
  Frames Receive() {
    Frames frames = ReceiveRaw();
    if (frames.size() < 2) throw std::runtime_error("no checksum frame");
    const std::string sum = frames.back();
    frames.pop_back();
    if (sum != SumFrame(frames.begin() + 1, frames.end()))
      throw std::runtime_error("bad checksum");
    frames.erase(frames.begin());
    return frames;
  }
  // Sends AFrames to the last sender, checksum added.
  void Reply(const Frames& AFrames) {
    Frames wire{FLastSender};
    wire.insert(wire.end(), AFrames.begin(), AFrames.end());
    wire.push_back(SumFrame(AFrames.begin(), AFrames.end()));
    FPeer.Send(wire);
  }
  // Sends AFrames to the last sender as they are: no checksum added.
  void ReplyRaw(const Frames& AFrames) {
    Frames wire{FLastSender};
    wire.insert(wire.end(), AFrames.begin(), AFrames.end());
    FPeer.Send(wire);
  }
  // A layer command to the last sender: delimiter, command byte, then AFrames.
  void Command(uint8_t ACommand, const Frames& AFrames = {}) {
    Frames frames{"", std::string(1, char(ACommand))};
    frames.insert(frames.end(), AFrames.begin(), AFrames.end());
    Reply(frames);
  }
  void* Socket() { return FPeer.Socket(); }

 private:
  RawPeer FPeer;
  std::string FEndpoint;
  std::string FLastSender;
};

// Collects the layer's diagnostic lines while in scope.
class LogLines {
 public:
  LogLines() {
    FId = rtl::TMessageManager::DefaultManager().SubscribeToMessage<TZMQLogMessage>(
        [this](rtl::TObject*, const TZMQLogMessage& AMsg) {
          std::lock_guard lock(FLock);
          FLines.push_back(AMsg.Text());
        });
  }
  ~LogLines() { rtl::TMessageManager::DefaultManager().Unsubscribe(FId); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(FLock);
    return FLines;
  }
  bool Has(const std::string& ALine) {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), ALine) != lines.end();
  }
  bool WaitFor(const std::string& ALine,
               std::chrono::milliseconds ATimeout = std::chrono::milliseconds(3000)) {
    return WaitUntil([&] { return Has(ALine); }, ATimeout);
  }

 private:
  int FId;
  std::mutex FLock;
  std::vector<std::string> FLines;
};

// What reached DoRecv.
struct Received {
  uint8_t Command;
  Frames Frames_;
  std::string RoutingFrame;
  bool HadRoutingFrame;
  std::thread::id Thread;
};

inline Frames Drain(TZMessage& AMsg) {
  Frames frames;
  while (AMsg.Count() > 0) frames.push_back(AMsg.PopString());
  return frames;
}

// A protocol that records its hooks. ABase picks the class under test.
template <class ABase>
class Probe : public ABase {
 public:
  template <class... Args>
  explicit Probe(Args&&... AArgs) : ABase(std::forward<Args>(AArgs)...) {}
  ~Probe() override { this->StopThread(); }

  std::vector<Received> Recvs() {
    std::lock_guard lock(FLock);
    return FRecvs;
  }
  size_t RecvCount() {
    std::lock_guard lock(FLock);
    return FRecvs.size();
  }
  std::set<int32_t> ErrorsSeen() {
    std::lock_guard lock(FLock);
    return FErrors;
  }
  std::thread::id IdleThread() {
    std::lock_guard lock(FLock);
    return FIdleThread;
  }

  std::atomic<int> Connects{0};
  std::atomic<int> Heartbeats_{0};
  // DoRecv throws for this command.
  std::atomic<int> FailOn{-1};

 protected:
  void DoConnected() override { ++Connects; }
  void DoHeartbeat() override { ++Heartbeats_; }
  void DoIdle() override {
    ABase::DoIdle();
    std::lock_guard lock(FLock);
    FErrors.insert(this->LastError());
    FIdleThread = std::this_thread::get_id();
  }
  void DoRecv(uint8_t ACommand, PZMessage& AMsg, PZFrame& ARoutingFrame) override {
    if (ACommand == FailOn.load()) throw std::runtime_error("hook failed");
    Received r{ACommand, Drain(*AMsg), ARoutingFrame ? ARoutingFrame->AsString() : "",
               ARoutingFrame != nullptr, std::this_thread::get_id()};
    std::lock_guard lock(FLock);
    FRecvs.push_back(std::move(r));
  }

 private:
  std::mutex FLock;
  std::vector<Received> FRecvs;
  std::set<int32_t> FErrors;
  std::thread::id FIdleThread;
};

// A message holding AFrames, the first one on top (first on the wire).
inline PZMessage Message(const Frames& AFrames) {
  PZMessage msg = TZMessage::Create();
  for (auto it = AFrames.rbegin(); it != AFrames.rend(); ++it) msg->PushString(*it);
  return msg;
}

}  // namespace wisp::test
