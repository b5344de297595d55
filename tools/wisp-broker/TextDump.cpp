#include "tools/wisp-broker/TextDump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "rtl/Convert.h"
#include "rtl/DateTime.h"

namespace wisp::broker {
bool IsUsableDateTime(double ADateTime) {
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
  return FormatTimeOfDay(ADateTime, text) ? text : "--:--:--.---";
}

std::vector<std::string> SplitLines(std::string_view AText) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] != '\r' && AText[i] != '\n') continue;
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
      if (i == offset + 7) line += ' ';
    }
    lines.push_back(line + ' ' + chars);
  }
  if (shown < ABytes.size())
    lines.push_back("... " + std::to_string(ABytes.size() - shown) + " more bytes");
  return lines;
}

std::string Printable(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  for (const char c : AText) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      result += escaped;
    } else {
      result += c;
    }
  }
  return result;
}

std::string HexString(std::string_view ABytes) { return rtl::BytesToHex(ABytes); }

}  // namespace wisp::broker
