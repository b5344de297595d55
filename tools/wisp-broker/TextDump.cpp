/*
 * Formats values for terminal output. It gives a time of day from a date-time counted in days,
 * with a placeholder for values that cannot be used. It splits text into lines, makes hex dumps
 * and cuts text on a character boundary. Printable walks the text byte by byte: ASCII is checked
 * directly, while longer UTF-8 sequences are validated by Utf8At, and any bytes that form no
 * character or form a hidden control are escaped.
 */
#include "tools/wisp-broker/TextDump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "rtl/Convert.h"
#include "rtl/DateTime.h"

namespace wisp::broker {
bool IsUsableDateTime(double ADateTime) {
  // Zero counts as unset, so a record without a timestamp fails here; NaN and infinities fail
  // isfinite.
  return std::isfinite(ADateTime) && ADateTime != 0 && std::fabs(ADateTime) <= 3e6;
}

bool FormatTimeOfDay(double ADateTime, std::string& AText) {
  if (!IsUsableDateTime(ADateTime)) return false;
  int hour = 0, minute = 0, second = 0, millis = 0;
  rtl::DecodeTime(ADateTime, hour, minute, second, millis);
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", hour, minute, second, millis);
  AText = text;
  return true;
}

std::string TimeOfDay(double ADateTime) {
  std::string text;
  // Used where a value is expected to be sound; a bad one still yields the placeholder rather than
  // garbage.
  return FormatTimeOfDay(ADateTime, text) ? text : "--:--:--.---";
}

std::vector<std::string> SplitLines(std::string_view AText) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] != '\r' && AText[i] != '\n') continue;
    // Example: "a\r\nb\n" gives "a" and "b". A CR LF pair is taken as one break by skipping the
    // LF, and the final break adds nothing because start then equals the size; "a\n\nb" gives "a",
    // "" and "b".
    lines.emplace_back(AText.substr(start, i - start));
    if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < AText.size()) lines.emplace_back(AText.substr(start));
  return lines;
}

std::vector<std::string> HexDump(const std::vector<uint8_t>& ABytes, size_t AMaxBytes) {
  static const char DIGITS[] = "0123456789ABCDEF";
  std::vector<std::string> lines;
  // Example: with 20 bytes and the default limit, there are two rows at offsets 000000 and 000010.
  // The second row pads the 12 missing bytes with three spaces each, so its character column lines
  // up.
  const size_t shown = std::min(ABytes.size(), AMaxBytes);
  for (size_t offset = 0; offset < shown; offset += 16) {
    char head[32];
    std::snprintf(head, sizeof head, "%06zX  ", offset);
    std::string line = head;
    std::string chars;
    for (size_t i = offset; i < offset + 16; ++i) {
      if (i < shown) {
        const uint8_t b = ABytes[i];
        line += DIGITS[b >> 4];
        line += DIGITS[b & 15];
        line += ' ';
        chars += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
      } else {
        line += "   ";
      }
      // An extra space after the eighth byte splits each row into two groups of eight.
      if (i == offset + 7) line += ' ';
    }
    lines.push_back(line + ' ' + chars);
  }
  if (shown < ABytes.size())
    lines.push_back("... " + std::to_string(ABytes.size() - shown) + " more bytes");
  return lines;
}

namespace {

// Length of the well-formed UTF-8 sequence at APos, and its code point; 0
// when the bytes there are no such sequence (overlong, surrogate, cut short).
size_t Utf8At(std::string_view AText, size_t APos, char32_t& ACode) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(AText[APos + i]); };
  const unsigned char lead = at(0);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;
  // Leads C0 and C1 could only start overlong two-byte forms, and leads F5 and above would exceed
  // U+10FFFF, so both are refused along with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ACode = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ACode = lead & 0x0F;
    // The narrowed range for the second byte refuses overlong three-byte forms after E0 and the
    // surrogates D800 to DFFF after ED.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ACode = lead & 0x07;
    // Likewise, after F0 overlong four-byte forms are refused, and after F4 codes beyond U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before any byte past the end is read.
  if (APos + length > AText.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char b = at(i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
    // Example: E2 82 AC gives 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC,
    // with length 3.
    ACode = (ACode << 6) | (b & 0x3F);
  }
  return length;
}

// C1 controls (a terminal reads U+009B as CSI, U+009D as OSC), and the marks
// that reorder text on screen or break it into lines.
bool IsHiddenControl(char32_t ACode) {
  return (ACode >= 0x80 && ACode <= 0x9F) || ACode == 0x061C || ACode == 0x200E ||
         ACode == 0x200F || (ACode >= 0x2028 && ACode <= 0x202E) ||
         (ACode >= 0x2066 && ACode <= 0x2069);
}

void AppendEscape(std::string& AText, const char* AFormat, unsigned AValue) {
  char escaped[16];
  std::snprintf(escaped, sizeof escaped, AFormat, AValue);
  AText += escaped;
}

}  // namespace

std::string Printable(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  for (size_t i = 0; i < AText.size();) {
    const auto b = static_cast<unsigned char>(AText[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t') || b == 0x7F) {
        AppendEscape(result, "\\x%02X", b);
      } else {
        result += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    char32_t code = 0;
    const size_t length = Utf8At(AText, i, code);
    if (length == 0) {
      // Only this one byte is escaped, and the scan goes on at the next, so each byte of a broken
      // sequence ends up as its own \xNN.
      AppendEscape(result, "\\x%02X", b);  // a byte of no character
      ++i;
    } else if (IsHiddenControl(code)) {
      AppendEscape(result, "\\u%04X", static_cast<unsigned>(code));
      i += length;
    } else {
      result.append(AText.substr(i, length));
      i += length;
    }
  }
  return result;
}

std::string Shortened(std::string_view AText, size_t AMaxBytes) {
  if (AText.size() <= AMaxBytes) return std::string(AText);
  // Cut before a character that would be split.
  size_t cut = AMaxBytes;
  while (cut > 0 && (static_cast<unsigned char>(AText[cut]) & 0xC0) == 0x80) --cut;
  return std::string(AText.substr(0, cut)) + "... (" + std::to_string(AText.size() - cut) +
         " more bytes)";
}

std::string HexString(std::string_view ABytes) { return rtl::BytesToHex(ABytes); }

}  // namespace wisp::broker
