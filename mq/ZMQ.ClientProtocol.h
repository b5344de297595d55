#pragma once

#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "mq/ZMQ.Protocol.h"

namespace wisp {

// The client end of the broker protocol: every message between a client and
// the broker is addressed to a named service.
//
// Requests leave a Dealer socket as: empty delimiter, command 5, service name
// (UTF-8), the caller's payload frames, checksum. Application messages coming
// back carry the service name as their first frame after the command; they
// reach OnRecv, or an overridden DoRecv in a subclass.
//
// A subclass that overrides DoRecv or DoIdle calls StopThread() first thing
// in its destructor (see TZMQProtocol).
class TZMQClientProtocol : public TZMQProtocol {
 public:
  // The service name and the rest of the message, after the service frame.
  // Runs on the protocol thread: a handler that touches user-interface
  // objects hands the work to the main thread itself. The message stays with
  // the protocol, which frees it after the handler returns.
  using TOnRecv = std::function<void(const std::string& AService, TZMessage& AMsg)>;

  // No heartbeats, no reply routing frames, no worker pool. The protocol
  // thread starts in state Idle; Connect (normally with a Dealer socket)
  // comes next.
  TZMQClientProtocol();
  ~TZMQClientProtocol() override;

  using TZMQProtocol::Send;
  // Queues a request to AService: the caller has pushed the payload; the
  // service name and the command byte 5 go on top, then the protocol's Send
  // takes the message over (AMsg becomes null) and returns at once. An empty
  // service still travels, as a frame of 0 bytes.
  void Send(const std::string& AService, PZMessage& AMsg);
  // The same request with one payload frame of APayloadSize bytes, which
  // AWrite(uint8_t* AInto) writes in place: the frames go into the queue as
  // one block, without frame objects or copies. With the backlog full
  // nothing is built and the drop is counted.
  template <class AWriter>
  void SendRequest(const std::string& AService, size_t APayloadSize, AWriter AWrite) {
    if (BacklogFull()) {
      CountDropped();
      return;
    }
    const bool delimiter = SendsDelimiter();
    TZPackedMessage msg = delimiter ? TZPackedMessage({0, 1, AService.size(), APayloadSize})
                                    : TZPackedMessage({1, AService.size(), APayloadSize});
    const int command = delimiter ? 1 : 0;
    *msg.Frame(command) = ZMQCommand::Request;
    if (!AService.empty()) std::memcpy(msg.Frame(command + 1), AService.data(), AService.size());
    AWrite(msg.Frame(command + 2));
    SendPacked(std::move(msg));
  }

  TOnRecv OnRecv() const;
  void SetOnRecv(TOnRecv AValue);

 protected:
  void DoIdle() override;
  // Pops the service name and calls OnRecv with it and the rest of the
  // message; the command byte is not looked at. Without a handler the
  // message is dropped silently.
  void DoRecv(uint8_t ACommand, PZMessage& AMsg, PZFrame& ARoutingFrame) override;

 private:
  mutable std::mutex FOnRecvLock;
  TOnRecv FOnRecv;
};

}  // namespace wisp
