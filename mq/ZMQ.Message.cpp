/*
 * Keeps frames as a stack in an array whose first 8 slots are inline and which moves to the heap
 * when full; index FCount-1 is the top and the first frame on the wire. Pushes add on top, Pop and
 * Peek read the top, and First/Next walk downward with FCursor, which each Push and Pop resets.
 */
#include "mq/ZMQ.Message.h"

#include <cstring>

#include "mq/ZMQ.Error.h"

namespace wisp {

namespace {

[[noreturn]] void UnexpectedFrame() { throw EZMQError("Unexpected frame in ZMQ message."); }

void Expect(const TZFrame& AFrame, size_t ASize) {
  if (AFrame.Size() != ASize) UnexpectedFrame();
}

int32_t EnumOf(const TZFrame& AFrame, int AEnumSize) {
  if (AEnumSize < 1 || AEnumSize > 4) UnexpectedFrame();
  Expect(AFrame, size_t(AEnumSize));
  // AsInteger zero-extends, so a 1-byte frame FF gives 255, not -1.
  return AFrame.AsInteger();
}

}  // namespace

TZMessage::TZMessage() : FFrames(FStaticFrames.data()) {}

TZMessage::~TZMessage() = default;

void TZMessage::ReserveHeap(int ACapacity) {
  auto frames = std::make_unique<PZFrame[]>(size_t(ACapacity));
  // The frames move into the new array; the inline slots they leave are null and no longer used.
  for (int i = 0; i < FCount; ++i) frames[i] = std::move(FFrames[i]);
  FHeapFrames = std::move(frames);
  FFrames = FHeapFrames.get();
  FCapacity = ACapacity;
}

PZMessage TZMessage::Clone() const {
  PZMessage result = Create();
  // A clone of 10 frames gets a heap array of exactly 10 slots.
  if (FCount > INLINE_FRAMES) result->ReserveHeap(FCount);
  for (int i = 0; i < FCount; ++i) result->FFrames[i] = FFrames[i]->Clone();
  result->FCount = FCount;
  return result;
}

TZFrame* TZMessage::First() {
  FCursor = 0;
  return FCount > 0 ? FFrames[FCount - 1].get() : nullptr;
}

TZFrame* TZMessage::Next() {
  // FCursor -1 (after a Push or Pop) restarts at the top. With 3 frames, First gives index 2, then
  // Next gives 1, then 0, then null with FCursor held at 3.
  FCursor = FCursor < 0 ? 0 : FCursor + 1;
  if (FCursor >= FCount) {
    FCursor = FCount;
    return nullptr;
  }
  return FFrames[FCount - FCursor - 1].get();
}

void TZMessage::Push(PZFrame& AFrame) {
  // A null frame would be sent or read later, far from the caller's mistake.
  if (!AFrame) throw EZMQError("Cannot push a null frame.");
  // The ninth push grows 8 slots to 12, the thirteenth 12 to 16, and so on by 4.
  if (FCount == FCapacity) ReserveHeap(IsInline() ? 12 : FCount + 4);
  FFrames[FCount++] = std::move(AFrame);
  FCursor = -1;
}

void TZMessage::PushEmptyFrame() {
  PZFrame frame = TZFrame::Create();
  Push(frame);
}

void TZMessage::PushMemory(const void* AValue, int ASize) {
  PZFrame frame = TZFrame::Create(AValue, ASize);
  Push(frame);
}

void TZMessage::PushInteger(int32_t AValue) {
  uint8_t bytes[4];
  // Byte by byte, low first, so the frame is little-endian on any host: 258 gives 02 01 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(AValue) >> (8 * i));
  PushMemory(bytes, 4);
}

void TZMessage::PushSingle(float AValue) { PushMemory(&AValue, 4); }

void TZMessage::PushDouble(double AValue) { PushMemory(&AValue, 8); }

void TZMessage::PushEnum(int32_t AEnumValue, int AEnumSize) {
  if (AEnumSize < 1 || AEnumSize > 4) throw EZMQError("Enum size must be 1 to 4 bytes.");
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(AEnumValue) >> (8 * i));
  // 0x0102 with size 1 gives the single byte 02.
  PushMemory(bytes, AEnumSize);
}

void TZMessage::PushString(std::string_view AValue) {
  PushMemory(AValue.data(), int(AValue.size()));
}

void TZMessage::PushBytes(const std::vector<uint8_t>& AValue) {
  PushMemory(AValue.data(), int(AValue.size()));
}

PZFrame TZMessage::Pop() {
  FCursor = -1;
  if (FCount == 0) return nullptr;
  return std::move(FFrames[--FCount]);
}

int32_t TZMessage::PopInteger() {
  PZFrame frame = Pop();
  if (!frame) return 0;
  // Stricter than AsInteger, which takes 0 to 4 bytes; the popped frame is freed on leaving scope,
  // also when this throws.
  Expect(*frame, 4);
  return frame->AsInteger();
}

float TZMessage::PopSingle() {
  PZFrame frame = Pop();
  return frame ? frame->AsSingle() : 0.0f;
}

double TZMessage::PopDouble() {
  PZFrame frame = Pop();
  return frame ? frame->AsDouble() : 0.0;
}

int32_t TZMessage::PopEnum(int AEnumSize) {
  PZFrame frame = Pop();
  return frame ? EnumOf(*frame, AEnumSize) : 0;
}

std::string TZMessage::PopString() {
  PZFrame frame = Pop();
  return frame ? frame->AsString() : std::string();
}

std::vector<uint8_t> TZMessage::PopBytes() {
  PZFrame frame = Pop();
  return frame ? frame->ToBytes() : std::vector<uint8_t>();
}

TZFrame* TZMessage::Peek() { return FCount > 0 ? FFrames[FCount - 1].get() : nullptr; }

int32_t TZMessage::PeekInteger() {
  TZFrame* frame = Peek();
  if (frame == nullptr) return 0;
  Expect(*frame, 4);
  return frame->AsInteger();
}

float TZMessage::PeekSingle() {
  TZFrame* frame = Peek();
  return frame ? frame->AsSingle() : 0.0f;
}

double TZMessage::PeekDouble() {
  TZFrame* frame = Peek();
  return frame ? frame->AsDouble() : 0.0;
}

int32_t TZMessage::PeekEnum(int AEnumSize) {
  TZFrame* frame = Peek();
  return frame ? EnumOf(*frame, AEnumSize) : 0;
}

std::string TZMessage::PeekString() {
  TZFrame* frame = Peek();
  return frame ? frame->AsString() : std::string();
}

std::vector<uint8_t> TZMessage::PeekBytes() {
  TZFrame* frame = Peek();
  return frame ? frame->ToBytes() : std::vector<uint8_t>();
}

PZFrame TZMessage::Unwrap() {
  PZFrame routing = Pop();
  // For routing, delimiter and command, the routing frame comes back with the command on top. A
  // message holding only the routing frame ends empty.
  if (FCount > 0 && FFrames[FCount - 1]->Size() == 0) Pop();
  return routing;
}

void TZMessage::AdoptWireOrder(std::vector<PZFrame>& AFrames) {
  // Adopting over frames already held would mix two messages.
  if (FCount != 0) throw EZMQError("Cannot adopt frames into a message that is not empty.");
  int count = int(AFrames.size());
  if (count > INLINE_FRAMES) ReserveHeap(count);
  // Wire frame 0 goes to the top: A, B, C become stack indexes 2, 1, 0.
  for (int i = 0; i < count; ++i) FFrames[count - 1 - i] = std::move(AFrames[i]);
  FCount = count;
  FCursor = -1;
  // Only moved-from nulls remain in the vector.
  AFrames.clear();
}

}  // namespace wisp
