#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtl/Exception.h"

// The protocol-buffer codec of the wire records. A record lists its fields
// once, in field-number order, with static Fields(); Encode and Decode both
// walk that list, so the two directions cannot drift apart. Encoding walks it
// twice, once to size the output and once to write it, so that a record is
// written straight into its final buffer (EncodeInto) in one allocation.
namespace rtl::ProtocolBuffer {

// Malformed or unsupported input while decoding.
class EProtocolBufferError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

enum class TWireType : uint32_t { Varint = 0, Fixed64 = 1, LengthDelimited = 2, Fixed32 = 5 };

inline size_t VarintSize(uint64_t AValue) {
  size_t size = 1;
  while (AValue >= 0x80) {
    AValue >>= 7;
    ++size;
  }
  return size;
}

// Counts the bytes an encoding takes; the same calls as TWriter.
class TSizer {
 public:
  void WriteVarint(uint64_t AValue) { FSize += VarintSize(AValue); }
  void WriteKey(uint32_t ANumber, TWireType AWireType) {
    WriteVarint((uint64_t(ANumber) << 3) | uint32_t(AWireType));
  }
  void WriteFixed32(uint32_t) { FSize += 4; }
  void WriteFixed64(uint64_t) { FSize += 8; }
  void WriteLengthDelimited(const void*, size_t ASize) { FSize += VarintSize(ASize) + ASize; }
  size_t Size() const { return FSize; }

 private:
  size_t FSize = 0;
};

// Writes into a buffer that a TSizer over the same calls has sized. Inline:
// it runs on every log call.
class TWriter {
 public:
  explicit TWriter(uint8_t* AInto) : FPos(AInto) {}
  void WriteVarint(uint64_t AValue) {
    while (AValue >= 0x80) {
      *FPos++ = uint8_t(AValue | 0x80);
      AValue >>= 7;
    }
    *FPos++ = uint8_t(AValue);
  }
  void WriteKey(uint32_t ANumber, TWireType AWireType) {
    WriteVarint((uint64_t(ANumber) << 3) | uint32_t(AWireType));
  }
  void WriteFixed32(uint32_t AValue) { WriteLittleEndian(AValue); }
  void WriteFixed64(uint64_t AValue) { WriteLittleEndian(AValue); }
  void WriteLengthDelimited(const void* AData, size_t ASize) {
    WriteVarint(ASize);
    if (ASize > 0) std::memcpy(FPos, AData, ASize);
    FPos += ASize;
  }
  uint8_t* Position() const { return FPos; }

 private:
  template <class T>
  void WriteLittleEndian(T AValue) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(FPos, &AValue, sizeof(T));
      FPos += sizeof(T);
    } else {
      for (size_t i = 0; i < sizeof(T); ++i) *FPos++ = uint8_t(AValue >> (8 * i));
    }
  }

  uint8_t* FPos;
};

// Reads a buffer it does not own; every read is bounds-checked and raises
// EProtocolBufferError instead of running past the end.
class TReader {
 public:
  TReader(const void* AData, size_t ASize)
      : FData(static_cast<const uint8_t*>(AData)), FSize(ASize) {}
  bool AtEnd() const { return FPos >= FSize; }
  uint64_t ReadVarint();
  uint32_t ReadFixed32();
  uint64_t ReadFixed64();
  // A varint length and that many bytes; returns a reader over them.
  TReader ReadLengthDelimited();
  std::string ReadString();
  std::vector<uint8_t> ReadBytes();
  // Skips one field's value of an unknown field by its wire type.
  void Skip(uint32_t AWireType);
  const uint8_t* Data() const { return FData; }
  size_t Size() const { return FSize; }

 private:
  const uint8_t* Need(size_t ACount);
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

inline uint64_t ZigZagEncode(int64_t AValue) {
  return (uint64_t(AValue) << 1) ^ uint64_t(AValue >> 63);
}
inline int64_t ZigZagDecode(uint64_t AValue) {
  return int64_t(AValue >> 1) ^ -int64_t(AValue & 1);
}

template <class R>
size_t EncodedSize(const R& AValue);
template <class W, class R>
void WriteFields(W& AWriter, const R& AValue);
template <class R>
void Decode(TReader& AReader, R& AValue);

// ---- Field kinds. Each knows its wire form in both directions. ----

// Signed integer, zigzag varint; always written.
template <class R, class T>
struct SInt {
  uint32_t Number;
  T R::*Member;
  template <class W>
  void Write(W& Wr, const R& V) const {
    Wr.WriteKey(Number, TWireType::Varint);
    Wr.WriteVarint(ZigZagEncode(int64_t(V.*Member)));
  }
  void Read(TReader& Rd, R& V) const {
    uint64_t raw = Rd.ReadVarint();
    if constexpr (sizeof(T) == 4)
      V.*Member = T(ZigZagDecode(uint32_t(raw)));  // low 32 bits, as sint32
    else
      V.*Member = T(ZigZagDecode(raw));
  }
};

// Unsigned integer or enumeration, plain varint; always written.
template <class R, class T>
struct UInt {
  uint32_t Number;
  T R::*Member;
  template <class W>
  void Write(W& Wr, const R& V) const {
    Wr.WriteKey(Number, TWireType::Varint);
    if constexpr (std::is_enum_v<T>)
      Wr.WriteVarint(uint64_t(uint32_t(V.*Member)));
    else
      Wr.WriteVarint(uint64_t(V.*Member));
  }
  void Read(TReader& Rd, R& V) const { V.*Member = T(Rd.ReadVarint()); }
};

// 32-bit unsigned, 4 bytes little-endian; always written.
template <class R>
struct Fixed32 {
  uint32_t Number;
  uint32_t R::*Member;
  template <class W>
  void Write(W& Wr, const R& V) const {
    Wr.WriteKey(Number, TWireType::Fixed32);
    Wr.WriteFixed32(V.*Member);
  }
  void Read(TReader& Rd, R& V) const { V.*Member = Rd.ReadFixed32(); }
};

// 64-bit IEEE double, 8 bytes little-endian; always written.
template <class R>
struct Double {
  uint32_t Number;
  double R::*Member;
  template <class W>
  void Write(W& Wr, const R& V) const {
    uint64_t bits;
    std::memcpy(&bits, &(V.*Member), 8);
    Wr.WriteKey(Number, TWireType::Fixed64);
    Wr.WriteFixed64(bits);
  }
  void Read(TReader& Rd, R& V) const {
    uint64_t bits = Rd.ReadFixed64();
    std::memcpy(&(V.*Member), &bits, 8);
  }
};

// UTF-8 text; always written, also when empty. T may be a view for a record
// that is only ever encoded.
template <class R, class T = std::string>
struct String {
  uint32_t Number;
  T R::*Member;
  template <class W>
  void Write(W& Wr, const R& V) const {
    Wr.WriteKey(Number, TWireType::LengthDelimited);
    Wr.WriteLengthDelimited((V.*Member).data(), (V.*Member).size());
  }
  void Read(TReader& Rd, R& V) const {
    static_assert(std::is_same_v<T, std::string>, "decoded text needs a string to own it");
    V.*Member = Rd.ReadString();
  }
};

// Byte array; left out when empty. T may be a view, as for String.
template <class R, class T = std::vector<uint8_t>>
struct Bytes {
  uint32_t Number;
  T R::*Member;
  template <class W>
  void Write(W& Wr, const R& V) const {
    if ((V.*Member).empty()) return;
    Wr.WriteKey(Number, TWireType::LengthDelimited);
    Wr.WriteLengthDelimited((V.*Member).data(), (V.*Member).size());
  }
  void Read(TReader& Rd, R& V) const {
    static_assert(std::is_same_v<T, std::vector<uint8_t>>, "decoded bytes need a vector");
    V.*Member = Rd.ReadBytes();
  }
};

// Array of 64-bit unsigned, packed into one length-delimited field; left out
// when empty. Only the packed form is read; a later occurrence replaces the
// earlier list.
template <class R>
struct PackedUInt64 {
  uint32_t Number;
  std::vector<uint64_t> R::*Member;
  template <class W>
  void Write(W& Wr, const R& V) const {
    if ((V.*Member).empty()) return;
    size_t size = 0;
    for (uint64_t value : V.*Member) size += VarintSize(value);
    Wr.WriteKey(Number, TWireType::LengthDelimited);
    Wr.WriteVarint(size);
    for (uint64_t value : V.*Member) Wr.WriteVarint(value);
  }
  void Read(TReader& Rd, R& V) const {
    TReader inner = Rd.ReadLengthDelimited();
    std::vector<uint64_t> values;
    while (!inner.AtEnd()) values.push_back(inner.ReadVarint());
    V.*Member = std::move(values);
  }
};

// Array of nested records, one length-delimited field per element; left out
// when empty.
template <class R, class E>
struct Records {
  uint32_t Number;
  std::vector<E> R::*Member;
  template <class W>
  void Write(W& Wr, const R& V) const {
    for (const E& element : V.*Member) {
      Wr.WriteKey(Number, TWireType::LengthDelimited);
      Wr.WriteVarint(EncodedSize(element));
      WriteFields(Wr, element);
    }
  }
  void Read(TReader& Rd, R& V) const {
    TReader inner = Rd.ReadLengthDelimited();
    E element;
    Decode(inner, element);
    (V.*Member).push_back(std::move(element));
  }
};

// Fields in ascending order; the fields that are always written are written
// even when zero or empty.
template <class W, class R>
void WriteFields(W& AWriter, const R& AValue) {
  std::apply([&](const auto&... field) { (field.Write(AWriter, AValue), ...); }, R::Fields());
}

template <class R>
size_t EncodedSize(const R& AValue) {
  TSizer sizer;
  WriteFields(sizer, AValue);
  return sizer.Size();
}

// Writes the encoding into AInto, which holds EncodedSize(AValue) bytes.
template <class R>
void EncodeInto(const R& AValue, uint8_t* AInto) {
  TWriter writer(AInto);
  WriteFields(writer, AValue);
}

template <class R>
std::vector<uint8_t> Encode(const R& AValue) {
  std::vector<uint8_t> bytes(EncodedSize(AValue));
  EncodeInto(AValue, bytes.data());
  return bytes;
}

// Starts from an empty record. A known field number is read by the field's
// declared type whatever wire type its key carries; unknown fields are skipped
// by wire type.
template <class R>
void Decode(TReader& AReader, R& AValue) {
  AValue = R{};
  const auto fields = R::Fields();
  while (!AReader.AtEnd()) {
    uint64_t key = AReader.ReadVarint();
    uint64_t number = key >> 3;
    bool known = std::apply(
        [&](const auto&... field) {
          return ((field.Number == number ? (field.Read(AReader, AValue), true) : false) || ...);
        },
        fields);
    if (!known) AReader.Skip(uint32_t(key & 7));
  }
}

template <class R>
void Decode(const void* AData, size_t ASize, R& AValue) {
  TReader reader(AData, ASize);
  Decode(reader, AValue);
}

template <class R>
void Decode(const std::vector<uint8_t>& AData, R& AValue) {
  Decode(AData.data(), AData.size(), AValue);
}

}  // namespace rtl::ProtocolBuffer
