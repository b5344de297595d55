#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mq/ZMQ.API.h"

namespace wisp {

class TZFrame;
// Owning reference to a frame; a frame handed to a message or popped from one
// changes owner by moving this pointer.
using PZFrame = std::unique_ptr<TZFrame>;

// One ZeroMQ message part. The frame owns a copy of its bytes, kept in a
// native ZeroMQ message so that sending hands it to the library without a copy.
class TZFrame {
 public:
  // An empty frame.
  TZFrame();
  // A copy of ASize bytes at AData; ASize 0 or less gives an empty frame.
  TZFrame(const void* AData, int ASize);
  explicit TZFrame(const std::vector<uint8_t>& AData);
  explicit TZFrame(std::string_view AText);
  ~TZFrame();
  TZFrame(const TZFrame&) = delete;
  TZFrame& operator=(const TZFrame&) = delete;

  static PZFrame Create() { return std::make_unique<TZFrame>(); }
  static PZFrame Create(const void* AData, int ASize) {
    return std::make_unique<TZFrame>(AData, ASize);
  }
  static PZFrame Create(const std::vector<uint8_t>& AData) {
    return std::make_unique<TZFrame>(AData);
  }

  PZFrame Clone() const;
  // False when AOther is null or the sizes differ; otherwise compares bytes.
  bool Equals(const TZFrame* AOther) const;

  const uint8_t* Data() const;
  uint8_t* Data();
  size_t Size() const;

  std::vector<uint8_t> ToBytes() const;
  // Two upper-case hexadecimal digits per byte, no separators.
  std::string ToHexString() const;
  // 0 to 4 bytes, little-endian, zero-extended.
  int32_t AsInteger() const;
  // Exactly 4 bytes.
  float AsSingle() const;
  // Exactly 8 bytes.
  double AsDouble() const;
  // The bytes as UTF-8 text.
  std::string AsString() const;

  // The native message, for the socket layer.
  TZNativeMsg* Native() { return &FMsg; }

 private:
  TZNativeMsg FMsg;
};

}  // namespace wisp
