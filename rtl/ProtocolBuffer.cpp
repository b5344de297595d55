/*
 * Implements TReader's decoding primitives over a borrowed buffer. Each read advances FPos and
 * throws EProtocolBufferError instead of reading past FSize.
 */
#include "rtl/ProtocolBuffer.h"

namespace rtl::ProtocolBuffer {

const uint8_t* TReader::Need(size_t ACount) {
  // Compared as a remaining count, since FPos never exceeds FSize, so FPos + ACount cannot
  // overflow.
  if (ACount > FSize - FPos)
    throw EProtocolBufferError("Unexpected end of protocol buffer");
  const uint8_t* result = FData + FPos;
  FPos += ACount;
  return result;
}

uint64_t TReader::ReadVarint() {
  uint64_t value = 0;
  // Reads at most ten bytes, with shifts 0 to 63; for example, the bytes 0xAC 0x02 give 0x2C |
  // 0x02 << 7 = 300.
  for (int shift = 0; shift < 64; shift += 7) {
    if (FPos >= FSize) throw EProtocolBufferError("Truncated varint in protocol buffer");
    uint8_t byte = FData[FPos++];
    value |= uint64_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  throw EProtocolBufferError("Varint too long in protocol buffer");
}

uint32_t TReader::ReadFixed32() {
  const uint8_t* p = Need(4);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t TReader::ReadFixed64() {
  const uint8_t* p = Need(8);
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= uint64_t(p[i]) << (8 * i);
  return value;
}

TReader TReader::ReadLengthDelimited() {
  uint64_t length = ReadVarint();
  // Checked while still 64-bit, before the cast to size_t could truncate a huge length.
  if (length > FSize - FPos)
    throw EProtocolBufferError("Length past end of protocol buffer");
  return TReader(Need(size_t(length)), size_t(length));
}

std::string TReader::ReadString() {
  TReader inner = ReadLengthDelimited();
  return std::string(reinterpret_cast<const char*>(inner.Data()), inner.Size());
}

std::vector<uint8_t> TReader::ReadBytes() {
  TReader inner = ReadLengthDelimited();
  return std::vector<uint8_t>(inner.Data(), inner.Data() + inner.Size());
}

void TReader::Skip(uint32_t AWireType) {
  switch (AWireType) {
    case uint32_t(TWireType::Varint): ReadVarint(); break;
    case uint32_t(TWireType::Fixed64): Need(8); break;
    case uint32_t(TWireType::LengthDelimited): ReadLengthDelimited(); break;
    case uint32_t(TWireType::Fixed32): Need(4); break;
    // Only wire types 0, 1, 2 and 5 are known, so the group types 3 and 4 end decoding with an
    // error.
    default: throw EProtocolBufferError("Unsupported wire type in protocol buffer");
  }
}

}  // namespace rtl::ProtocolBuffer
