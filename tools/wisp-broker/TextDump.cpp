#include "tools/wisp-broker/TextDump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace wisp::broker {
namespace {

std::string ClockText(long long AMillisOfDay) {
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", AMillisOfDay / 3600000,
                AMillisOfDay / 60000 % 60, AMillisOfDay / 1000 % 60, AMillisOfDay % 1000);
  return text;
}

}  // namespace

bool FormatTimeOfDay(double ADateTime, std::string& AText) {
  if (!std::isfinite(ADateTime) || ADateTime == 0 || std::fabs(ADateTime) > 3e6) return false;
  // The time of day is the fraction, also for dates before 1899-12-30.
  double fraction = std::fabs(ADateTime - std::trunc(ADateTime));
  long long millis = std::llround(fraction * 86400000.0);
  if (millis >= 86400000) millis = 86400000 - 1;
  AText = ClockText(millis);
  return true;
}

std::string FormatClock(std::chrono::system_clock::time_point ATime) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(ATime);
  std::tm local{};
  localtime_r(&seconds, &local);
  const long long millis =
      duration_cast<milliseconds>(ATime.time_since_epoch()).count() % 1000;
  return ClockText((local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 1000 +
                   (millis < 0 ? millis + 1000 : millis));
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

}  // namespace wisp::broker
