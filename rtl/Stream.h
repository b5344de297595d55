#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

// A sequence of bytes with a read/write position.
class TStream {
 public:
  virtual ~TStream() = default;

  // Copies up to `count` bytes from the position on and advances past them;
  // returns how many there were.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes at the position, overwriting what is there and growing the
  // stream as needed; advances past what was written.
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual std::int64_t Size() const = 0;
  virtual std::int64_t Position() const = 0;
  // Clamped to 0..Size().
  virtual void SetPosition(std::int64_t position) = 0;

  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // The whole stream from its start, whatever the position; the position
  // ends at the end.
  virtual std::string ReadAll();
};

// A stream over bytes held in memory.
class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  // Starts with these bytes, positioned at the start.
  explicit TMemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  using TStream::Write;
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
  void SetPosition(std::int64_t position) override;
  std::string ReadAll() override;

  // Every byte of the stream as text.
  const std::string& DataString() const { return bytes_; }
  // Empties the stream.
  void Clear();

 private:
  std::string bytes_;
  size_t position_ = 0;
};

}  // namespace rtl
