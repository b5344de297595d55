#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/ProtocolBuffer.h"
#include "mq/ZMQ.Frame.h"

namespace wisp {

class TZMessage;
// Owning reference to a message; Send and the protocol queue take it over and
// leave the caller's pointer null.
using PZMessage = std::unique_ptr<TZMessage>;

// A multi-frame message used as a stack: the top frame is the first on the
// wire, so a message is built payload first, headers last, and read headers
// first. The message owns its frames.
class TZMessage {
 public:
  static constexpr int INLINE_FRAMES = 8;

  TZMessage();
  ~TZMessage();
  TZMessage(const TZMessage&) = delete;
  TZMessage& operator=(const TZMessage&) = delete;

  static PZMessage Create() { return std::make_unique<TZMessage>(); }
  // Copies every frame, same order.
  PZMessage Clone() const;

  int Count() const { return FCount; }
  // Slots available for frames: 8 while inline, then 12, then +4 at a time.
  int Capacity() const { return FCapacity; }
  bool IsInline() const { return FFrames == FStaticFrames.data(); }

  // Iteration from the top (wire order); the frames stay in the message.
  TZFrame* First();
  TZFrame* Next();

  // Puts the frame on top and takes it over: AFrame becomes null.
  void Push(PZFrame& AFrame);
  void PushEmptyFrame();
  void PushInteger(int32_t AValue);
  void PushSingle(float AValue);
  void PushDouble(double AValue);
  // The low AEnumSize (1 to 4) bytes of the value, little-endian.
  void PushEnum(int32_t AEnumValue, int AEnumSize);
  void PushString(std::string_view AValue);
  void PushBytes(const std::vector<uint8_t>& AValue);
  void PushMemory(const void* AValue, int ASize);
  template <class R>
  void PushProtocolBuffer(const R& AValue) {
    PushBytes(rtl::ProtocolBuffer::Encode(AValue));
  }

  // Removes the top frame and hands it to the caller; null when empty.
  PZFrame Pop();
  // The conversions below free the popped frame in every case and give 0 or
  // empty on an empty message; a size that does not fit raises EZMQError
  // "Unexpected frame in ZMQ message.".
  int32_t PopInteger();  // exactly 4 bytes
  float PopSingle();     // exactly 4 bytes
  double PopDouble();    // exactly 8 bytes
  int32_t PopEnum(int AEnumSize);
  std::string PopString();
  std::vector<uint8_t> PopBytes();
  // False (record untouched) when the message is empty.
  template <class R>
  bool PopProtocolBuffer(R& AValue) {
    PZFrame frame = Pop();
    if (!frame) return false;
    rtl::ProtocolBuffer::Decode(frame->Data(), frame->Size(), AValue);
    return true;
  }

  // The top frame, left in the message; null when empty.
  TZFrame* Peek();
  int32_t PeekInteger();
  float PeekSingle();
  double PeekDouble();
  int32_t PeekEnum(int AEnumSize);
  std::string PeekString();
  std::vector<uint8_t> PeekBytes();
  template <class R>
  bool PeekProtocolBuffer(R& AValue) {
    TZFrame* frame = Peek();
    if (frame == nullptr) return false;
    rtl::ProtocolBuffer::Decode(frame->Data(), frame->Size(), AValue);
    return true;
  }

  // Pops the routing frame and, when the frame behind it is empty, drops that
  // delimiter too. Returns the routing frame.
  PZFrame Unwrap();

  // The peer's authenticated identity as the security handshake gave it
  // (a Curve client's public key in Z85); empty on a plain link.
  const std::string& UserId() const { return FUserId; }
  void SetUserId(std::string AValue) { FUserId = std::move(AValue); }

  // Frame by stack index (0 is the bottom, Count()-1 the top); for the socket.
  TZFrame* Frame(int AIndex) const { return FFrames[AIndex].get(); }
  // Takes over frames in wire order (the first becomes the top); for the
  // socket's receive. The message must be empty.
  void AdoptWireOrder(std::vector<PZFrame>& AFrames);

 private:
  void ReserveHeap(int ACapacity);

  std::array<PZFrame, INLINE_FRAMES> FStaticFrames;
  std::unique_ptr<PZFrame[]> FHeapFrames;
  PZFrame* FFrames;
  int32_t FCapacity = INLINE_FRAMES;
  int32_t FCount = 0;
  int32_t FCursor = -1;
  std::string FUserId;
};

}  // namespace wisp
