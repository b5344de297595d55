/*
 * Converts TGUID to and from its hyphenated hex text. D1 to D3 are read most significant byte
 * first and D4 byte by byte.
 */
#include "rtl/Guid.h"

#include <cstdio>

namespace rtl {

std::string GUIDToString(const TGUID& g) {
  char buf[40];
  // 38 characters plus the terminator fit the 40-byte buffer.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2,
                g.D3, g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return buf;
}

namespace {
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool TryStringToGUID(std::string_view t, TGUID& guid) {
  // Braces are stripped only as a matching pair around 36 characters.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
  std::uint8_t bytes[16];
  std::size_t pos = 0;
  for (std::uint8_t& b : bytes) {
    // Dashes sit only at the fixed positions checked above, so skipping one keeps each digit pair
    // aligned: 36 characters hold 16 byte pairs and 4 dashes.
    if (t[pos] == '-') ++pos;
    const int hi = Hex(t[pos]), lo = Hex(t[pos + 1]);
    if (hi < 0 || lo < 0) return false;
    b = static_cast<std::uint8_t>(hi * 16 + lo);
    pos += 2;
  }
  TGUID g;
  // Bytes 0 to 3 form D1, most significant first: text "01234567-..." gives D1 = 0x01234567.
  g.D1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
         (std::uint32_t(bytes[2]) << 8) | bytes[3];
  g.D2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.D3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.D4[i] = bytes[8 + i];
  // guid is assigned only after every digit has parsed.
  guid = g;
  return true;
}

TGUID StringToGUID(std::string_view text) {
  TGUID g;
  if (!TryStringToGUID(text, g)) throw EConvertError("'" + std::string(text) + "' is not a valid GUID value");
  return g;
}

}  // namespace rtl
