/*
 * Implements the whole-stream read for any stream and the in-memory stream. The in-memory stream
 * keeps its bytes in a std::string with a separate position that reads, writes and seeks move.
 */
#include "rtl/Stream.h"

#include <algorithm>
#include <cstring>

namespace rtl {

std::string TStream::ReadAll() {
  SetPosition(0);
  std::string bytes(static_cast<size_t>(Size()), '\0');
  bytes.resize(Read(bytes.data(), bytes.size()));
  return bytes;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // position_ never exceeds the size, because SetPosition clamps and writes grow the string, so
  // this subtraction cannot wrap. At the end n is 0 and nothing is copied.
  size_t n = std::min(count, bytes_.size() - position_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  if (position_ == bytes_.size()) {
    bytes_.append(static_cast<const char*>(buffer), count);
  } else {
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    std::memcpy(bytes_.data() + position_, buffer, count);
  }
  position_ += count;
}

void TMemoryStream::SetPosition(std::int64_t position) {
  position_ = static_cast<size_t>(std::clamp<std::int64_t>(position, 0, Size()));
}

std::string TMemoryStream::ReadAll() {
  // Hands back the buffer directly instead of seeking and reading, and still leaves the position
  // at the end as the base version does.
  position_ = bytes_.size();
  return bytes_;
}

void TMemoryStream::Clear() {
  bytes_.clear();
  position_ = 0;
}

}  // namespace rtl
