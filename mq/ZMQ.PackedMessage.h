#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "mq/ZMQ.Message.h"

namespace wisp {

// A message flattened into one heap block, the form in which the send queue
// holds it: the frames in wire order, each a 32-bit size and its bytes. One
// allocation a message and no frame objects, so a long backlog costs little
// more than the bytes themselves.
class TZPackedMessage {
 public:
  TZPackedMessage() = default;
  // Room for frames of ASizes bytes, in wire order, to be filled through
  // Frame(); their bytes start out unset.
  explicit TZPackedMessage(std::initializer_list<size_t> ASizes);
  // The frames of AMsg in wire order (top first), with ARoutingFrame (when
  // not null) and then an empty delimiter (when ADelimiter) in front. Copies
  // the bytes; AMsg and ARoutingFrame are left as they were.
  static TZPackedMessage Pack(TZMessage& AMsg, const TZFrame* ARoutingFrame, bool ADelimiter);

  explicit operator bool() const { return FBlock != nullptr; }
  int Count() const;
  // The bytes of frame AIndex (0 is first on the wire).
  uint8_t* Frame(int AIndex);

  // Calls AVisit(data, size) for every frame in wire order.
  template <class AVisitor>
  void ForEachFrame(AVisitor AVisit) const {
    const uint8_t* p = FBlock.get();
    const int count = Count();
    p += sizeof(uint32_t);
    for (int i = 0; i < count; ++i) {
      uint32_t size;
      std::memcpy(&size, p, sizeof(size));
      p += sizeof(size);
      AVisit(p, size_t(size));
      p += size;
    }
  }

 private:
  std::unique_ptr<uint8_t[]> FBlock;
};

}  // namespace wisp
