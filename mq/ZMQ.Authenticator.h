#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "mq/ZMQ.Context.h"
#include "mq/ZMQ.Socket.h"

namespace wisp {

// Answers ZeroMQ's authentication requests (ZAP) for the Curve server
// sockets of one context: a client is admitted when the check says so, and
// its public key (Z85) becomes the User-Id of every message it sends, which
// TZMessage::UserId shows. Requests of other mechanisms are admitted
// without an id: the socket's own settings decide about those.
class TZAuthenticator {
 public:
  // Called on the authenticator's thread with the client's public key.
  using TCheck = std::function<bool(const std::string& APublicKey)>;

  // Binds the ZAP endpoint on AContext's native context and starts
  // answering; must exist before a Curve server socket of that context
  // takes connections. AContext must outlive this object.
  TZAuthenticator(TZContext& AContext, TCheck ACheck);
  ~TZAuthenticator();
  TZAuthenticator(const TZAuthenticator&) = delete;
  TZAuthenticator& operator=(const TZAuthenticator&) = delete;

  // Whether the endpoint could be bound (only one per context can).
  bool Running() const { return FThread.joinable(); }

 private:
  void Run();
  void Answer();

  std::unique_ptr<TZContext> FContext;  // a shadow of the socket's context
  TZSocket FSocket;
  TCheck FCheck;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace wisp
