/*
 * Computes MurmurHash2A incrementally: Add mixes whole 4-byte little-endian blocks and buffers
 * leftover bytes in FTail, and Finish mixes tail and total length without changing state.
 */
#include "mq/ZMQ.Checksum.h"

namespace wisp {

namespace {

constexpr uint32_t M = 0x5BD1E995;
constexpr int R = 24;

inline void Mix(uint32_t& h, uint32_t k) {
  k *= M;
  k ^= k >> R;
  k *= M;
  h *= M;
  h ^= k;
}

}  // namespace

void TMurmurHash2A::MixTail(const uint8_t*& AData, size_t& ASize) {
  // Example: Add of 6 bytes mixes one block and keeps 2 in the tail; a following Add of 3 tops the
  // tail up to a block, then keeps 1.
  while (ASize > 0 && (ASize < 4 || FCount != 0)) {
    FTail |= uint32_t(*AData++) << (FCount * 8);
    ++FCount;
    --ASize;
    if (FCount == 4) {
      Mix(FHash, FTail);
      FTail = 0;
      FCount = 0;
    }
  }
}

void TMurmurHash2A::Add(const void* AData, size_t ASize) {
  auto data = static_cast<const uint8_t*>(AData);
  FSize += uint32_t(ASize);
  MixTail(data, ASize);
  while (ASize >= 4) {
    uint32_t k = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                 uint32_t(data[3]) << 24;
    Mix(FHash, k);
    data += 4;
    ASize -= 4;
  }
  MixTail(data, ASize);
}

uint32_t TMurmurHash2A::Finish() const {
  uint32_t h = FHash;
  Mix(h, FTail);
  Mix(h, FSize);
  h ^= h >> 13;
  h *= M;
  h ^= h >> 15;
  return h;
}

}  // namespace wisp
