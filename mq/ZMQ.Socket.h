#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "mq/ZMQ.Context.h"
#include "mq/ZMQ.Message.h"
#include "mq/ZMQ.PackedMessage.h"

namespace wisp {

// The ordinal is the native ZeroMQ socket type.
enum class TZSocketType : int {
  Pair = 0,
  Pub = 1,
  Sub = 2,
  Req = 3,
  Rep = 4,
  Dealer = 5,
  Router = 6,
  Pull = 7,
  Push = 8,
  XPub = 9,
  XSub = 10,
  Stream = 11,
};

// One binary Curve key (public or secret).
using TZCurveKey = std::array<uint8_t, 32>;

enum class TZPollResult { PollAvailable = 0, PollTimeout = 1, PollError = 2 };

// Outcome of TZSocket::TrySend.
enum class TZSendResult { Sent, WouldBlock, Failed };

// Poll events, as ZeroMQ numbers them.
inline constexpr short ZPOLLIN = 1;
inline constexpr short ZPOLLOUT = 2;

// A socket handle and its type. Open from the constructor with a context until
// Free; a socket left open is closed by its context. Every message sent ends
// with a 4-byte checksum frame, and a received message whose checksum frame is
// missing or wrong is rejected. On a Router socket the routing frame is left
// out of the checksum.
class TZSocket {
 public:
  TZSocket() = default;
  // Raises EZMQError "Error creating ZMQ socket." when no socket can be made
  // (also without a context).
  TZSocket(TZContext* AContext, TZSocketType AType);
  TZSocket(const TZSocket&) = delete;
  TZSocket& operator=(const TZSocket&) = delete;
  TZSocket(TZSocket&& AOther) noexcept { *this = std::move(AOther); }
  TZSocket& operator=(TZSocket&& AOther) noexcept;

  // Closes the socket through the context that created it; no-op when closed.
  void Free(TZContext* AContext);

  bool IsOpen() const { return FHandle != nullptr; }
  void* Handle() const { return FHandle; }
  TZSocketType SocketType() const { return FSocketType; }

  // The bound port, or -1. An endpoint ending in ":*" takes the first free
  // port from 49152 upward.
  int Bind(const std::string& AEndpoint);
  bool Unbind(const std::string& AEndpoint);
  // True once the connect is under way; the peer need not be reachable yet.
  bool Connect(const std::string& AEndpoint);
  bool Disconnect(const std::string& AEndpoint);

  // PollError on a socket that is not open.
  TZPollResult Poll(short AEvents, int ATimeoutMs);

  // Sends every frame, top first, then the checksum frame. Always takes the
  // message (AMessage becomes null); true when every frame was accepted,
  // false for a closed socket or a null or empty message.
  // Blocks while the send queue is full.
  bool Send(PZMessage& AMessage);
  // Sends the frames of a packed message in wire order, then the checksum
  // frame, without waiting: WouldBlock when the socket cannot take the
  // message now (nothing was sent; the message may be tried again). A
  // message is taken whole or not at all. Failed when the socket refused it.
  TZSendResult TrySend(const TZPackedMessage& AMessage);
  // One whole message, or null when receiving failed, the checksum did not
  // match or the message was over the size. Blocks until a message arrives.
  PZMessage Receive();
  // The checking half of Receive, for frames in wire order (checksum last):
  // the message, or null when the checksum frame is missing, not 4 bytes or
  // does not match. Takes the frames (AFrames ends empty).
  static PZMessage Checked(std::vector<PZFrame>& AFrames, TZSocketType AType);

  // Text keys are 40 characters of Z85; any other length raises EZMQError
  // and leaves the socket's key unchanged.
  void SetCurvePublicKey(const std::string& AKey);
  void SetCurvePublicKey(const TZCurveKey& AKey);
  void SetCurveSecretKey(const std::string& AKey);
  void SetCurveSecretKey(const TZCurveKey& AKey);
  void SetCurveServerKey(const std::string& AKey);
  void SetCurveServerKey(const TZCurveKey& AKey);
  void SetCurveServer(bool AValue);
  void SetLinger(int AValue);
  // Messages are taken only once a connection is complete (handshake done),
  // so that nothing waits inside a socket whose peer never accepts it.
  void SetImmediate(bool AValue);
  // Largest frame a peer may send, in bytes (-1: any). Set before Bind or
  // Connect. A peer that sends a larger one loses its connection; ZeroMQ
  // does not connect a connecting socket again after that. The frames of
  // one message together may not exceed it either: Receive counts them as
  // they come, drops the message once past it (without holding the rest)
  // and tells so through LastOversized.
  void SetMaxMessageSize(int64_t AValue);
  // Whether the last Receive that gave no message dropped one over the size.
  bool LastOversized() const { return FLastOversized; }

 private:
  // Whether the first wire frame of a message of ACount frames is a routing
  // frame outside the checksum.
  static bool SkipsRoutingFrame(TZSocketType AType, size_t ACount);
  void SetOption(int AOption, const void* AValue, size_t ASize);

  void* FHandle = nullptr;
  TZSocketType FSocketType = TZSocketType::Pair;
  int64_t FMaxMessageSize = -1;
  bool FLastOversized = false;
};

}  // namespace wisp
