#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "mq/ZMQ.Context.h"
#include "mq/ZMQ.Socket.h"

namespace wisp {

// Watches a connecting socket for a connection that ZeroMQ gave up on.
//
// ZeroMQ connects again by itself after a connection is lost, except after
// a protocol error (a security handshake that fails, a frame over the
// socket's size limit or one it cannot take in): then it ends that connection for good, and the socket
// goes on taking messages that nothing will ever send. The watch reads the
// socket's events: a loss that no new attempt follows is such an end. A
// normal loss is followed by the next attempt at once.
//
// Used by the thread that owns the socket only.
class TZConnectionWatch {
 public:
  TZConnectionWatch() = default;
  TZConnectionWatch(const TZConnectionWatch&) = delete;
  TZConnectionWatch& operator=(const TZConnectionWatch&) = delete;

  // Starts watching ASocket (before it connects); the events arrive on a
  // pair socket made on AContext. Without it (the monitor cannot be made)
  // the watch sees nothing.
  void Start(TZContext* AContext, TZSocket& ASocket);
  // Stops watching (before ASocket is closed).
  void Stop(TZContext* AContext, TZSocket& ASocket);
  // The socket to poll for events, or null when not watching.
  void* Handle() const { return FEvents.Handle(); }
  // Reads every event waiting on Handle().
  void ReadEvents();
  // The connection was lost and no new attempt followed (yet).
  bool Lost() const { return FLostAt.has_value(); }
  // Lost for longer than AGrace: ZeroMQ will not connect again.
  bool GivenUp(std::chrono::milliseconds AGrace) const;
  // The peer took the connection but the security handshake failed (a
  // wrong server key, a key the peer does not admit, or a mechanism it does
  // not speak): since Start, and no handshake succeeded after it.
  bool HandshakeFailed() const { return FHandshake == THandshake::Failed; }
  bool HandshakeSucceeded() const { return FHandshake == THandshake::Succeeded; }

 private:
  enum class THandshake { None, Running, Succeeded, Failed };

  TZSocket FEvents;
  std::optional<std::chrono::steady_clock::time_point> FLostAt;
  THandshake FHandshake = THandshake::None;
};

}  // namespace wisp
