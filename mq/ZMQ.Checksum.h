#pragma once

#include <cstddef>
#include <cstdint>

namespace wisp {

// Incremental MurmurHash2A (seed 0). Blocks may be added in any split: only
// the concatenated bytes matter, so frame boundaries do not change the sum.
class TMurmurHash2A {
 public:
  void Add(const void* AData, size_t ASize);
  uint32_t Finish() const;

 private:
  void MixTail(const uint8_t*& AData, size_t& ASize);

  uint32_t FHash = 0;
  uint32_t FTail = 0;
  uint32_t FCount = 0;
  uint32_t FSize = 0;
};

}  // namespace wisp
