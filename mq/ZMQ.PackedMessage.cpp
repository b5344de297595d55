/*
 * Lays out a block as a 32-bit frame count followed by each frame's 32-bit size and bytes, in host
 * byte order. The constructor and Pack size and fill it, and Count, Frame and ForEachFrame walk
 * it.
 */
#include "mq/ZMQ.PackedMessage.h"

namespace wisp {

namespace {

void PutSize(uint8_t* AAt, size_t ASize) {
  const auto size = uint32_t(ASize);
  // memcpy stores the size at any offset, since fields after variable-length frames are unaligned.
  std::memcpy(AAt, &size, sizeof(size));
}

uint32_t GetSize(const uint8_t* AAt) {
  uint32_t size;
  std::memcpy(&size, AAt, sizeof(size));
  return size;
}

}  // namespace

TZPackedMessage::TZPackedMessage(std::initializer_list<size_t> ASizes) {
  size_t total = sizeof(uint32_t);
  // Sizes {3, 0} need 4 + (4 + 3) + (4 + 0) = 15 bytes.
  for (size_t size : ASizes) total += sizeof(uint32_t) + size;
  // Left unset: the caller writes every frame before the message is sent.
  FBlock = std::make_unique_for_overwrite<uint8_t[]>(total);
  PutSize(FBlock.get(), ASizes.size());
  uint8_t* p = FBlock.get() + sizeof(uint32_t);
  for (size_t size : ASizes) {
    PutSize(p, size);
    p += sizeof(uint32_t) + size;
  }
}

TZPackedMessage TZPackedMessage::Pack(TZMessage& AMsg, const TZFrame* ARoutingFrame,
                                      bool ADelimiter) {
  const int count = AMsg.Count() + (ARoutingFrame ? 1 : 0) + (ADelimiter ? 1 : 0);
  // One size field per frame plus the count; the delimiter adds a field and no bytes.
  size_t total = sizeof(uint32_t) * size_t(count + 1);
  if (ARoutingFrame) total += ARoutingFrame->Size();
  for (int i = 0; i < AMsg.Count(); ++i) total += AMsg.Frame(i)->Size();

  TZPackedMessage packed;
  packed.FBlock = std::make_unique_for_overwrite<uint8_t[]>(total);
  uint8_t* p = packed.FBlock.get();
  PutSize(p, size_t(count));
  p += sizeof(uint32_t);
  auto put = [&p](const void* AData, size_t ASize) {
    PutSize(p, ASize);
    p += sizeof(uint32_t);
    if (ASize > 0) std::memcpy(p, AData, ASize);
    p += ASize;
  };
  if (ARoutingFrame) put(ARoutingFrame->Data(), ARoutingFrame->Size());
  if (ADelimiter) put(nullptr, 0);
  // Walking down from the top index writes the message in wire order.
  for (int i = AMsg.Count() - 1; i >= 0; --i) put(AMsg.Frame(i)->Data(), AMsg.Frame(i)->Size());
  return packed;
}

int TZPackedMessage::Count() const { return FBlock ? int(GetSize(FBlock.get())) : 0; }

uint8_t* TZPackedMessage::Frame(int AIndex) {
  uint8_t* p = FBlock.get() + sizeof(uint32_t);
  // Skips each earlier frame's size field and bytes; AIndex must be below Count().
  for (int i = 0; i < AIndex; ++i) p += sizeof(uint32_t) + GetSize(p);
  return p + sizeof(uint32_t);
}

}  // namespace wisp
