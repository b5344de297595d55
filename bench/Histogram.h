#pragma once

// A log-linear histogram of durations in nanoseconds: 64 buckets per power
// of two, so a percentile read from it is within about 1.6 % of the true
// value, whatever the spread, at a fixed 32 KB and one add per sample.
#include <array>
#include <bit>
#include <cstdint>

namespace benchzmq {

class THistogram {
 public:
  void Add(int64_t ANs) {
    const uint64_t v = ANs > 0 ? uint64_t(ANs) : 0;
    ++FBuckets[Index(v)];
    ++FCount;
    if (v > FMax) FMax = v;
  }
  void Merge(const THistogram& AOther) {
    for (size_t i = 0; i < FBuckets.size(); ++i) FBuckets[i] += AOther.FBuckets[i];
    FCount += AOther.FCount;
    if (AOther.FMax > FMax) FMax = AOther.FMax;
  }
  uint64_t Count() const { return FCount; }
  double Max() const { return double(FMax); }
  // The value below which AFraction (0..1) of the samples lie: the upper
  // edge of the bucket that holds it.
  double Percentile(double AFraction) const {
    if (FCount == 0) return 0;
    const uint64_t rank = uint64_t(AFraction * double(FCount - 1)) + 1;
    uint64_t seen = 0;
    for (size_t i = 0; i < FBuckets.size(); ++i) {
      seen += FBuckets[i];
      if (seen >= rank) return double(UpperEdge(i));
    }
    return double(FMax);
  }

 private:
  static constexpr int SubBits = 6;  // 64 buckets per power of two
  static constexpr uint64_t Sub = uint64_t(1) << SubBits;

  static size_t Index(uint64_t AValue) {
    if (AValue < Sub) return size_t(AValue);
    const int exponent = std::bit_width(AValue) - 1 - SubBits;  // >= 0
    return size_t((uint64_t(exponent + 1) << SubBits) + ((AValue >> exponent) - Sub));
  }
  static uint64_t UpperEdge(size_t AIndex) {
    if (AIndex < Sub) return AIndex;
    const int exponent = int(AIndex >> SubBits) - 1;
    const uint64_t mantissa = Sub + (AIndex & (Sub - 1));
    return ((mantissa + 1) << exponent) - 1;
  }

  std::array<uint64_t, (64 - SubBits + 1) * Sub> FBuckets{};
  uint64_t FCount = 0;
  uint64_t FMax = 0;
};

}  // namespace benchzmq
