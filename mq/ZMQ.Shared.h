#pragma once

#include <cstdint>
#include <string>

#include "rtl/MessageManager.h"

// Names shared by the protocol thread, its subclasses and the peers they talk
// to.
namespace wisp {

// Connection state of a protocol thread.
enum class TZMQState : uint8_t {
  Idle = 0,
  Bind = 1,
  Connect = 2,
  Connected = 3,
  Disconnect = 4,
  Disconnected = 5,
  Shutdown = 6,
};

// The one-byte command that follows the empty delimiter of every message
// between a peer and the broker. Other values are application commands.
namespace ZMQCommand {
inline constexpr uint8_t Identity = 1;    // broker to peer: the next frame is our id
inline constexpr uint8_t Heartbeat = 2;   // broker to peer
inline constexpr uint8_t Disconnect = 3;  // broker to peer: drop the connection
inline constexpr uint8_t Request = 5;     // peer to broker: request to a named service
}  // namespace ZMQCommand

// Values of TZMQProtocol::LastError. Only ever overwritten, never cleared.
namespace ZMQError {
inline constexpr int32_t None = 0;
inline constexpr int32_t PollTimeout = 1;  // the last poll saw nothing
inline constexpr int32_t Recv = 2;         // receive failed or checksum mismatch
inline constexpr int32_t Poll = 3;         // the poll call itself failed
inline constexpr int32_t Malformed = 5;    // too few frames to take apart
inline constexpr int32_t Oversized = 6;    // the frames together were over the size
}  // namespace ZMQError

// One diagnostic line of the message-queue layer, broadcast on the
// process-wide message bus.
class TZMQLogMessage : public rtl::TMessageBase {
 public:
  explicit TZMQLogMessage(std::string AText) : FText(std::move(AText)) {}
  const std::string& Text() const { return FText; }

 private:
  std::string FText;
};

// Broadcasts AText as a TZMQLogMessage to the bus's subscribers, synchronously
// on the calling thread (a protocol thread or a worker), so subscribers must
// be safe to call from background threads.
void BroadcastZMQLog(const std::string& AText);

}  // namespace wisp
