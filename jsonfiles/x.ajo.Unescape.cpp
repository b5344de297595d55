// Decoding the escape sequences of rendered JSON text.

#include "jsonfiles/x.ajo.h"
#include "rtl/Text.h"

namespace wisp {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// The four hexadecimal digits at text[at], as one UTF-16 code unit.
char16_t CodeUnit(const std::string& text, size_t at) {
  const std::string digits = text.substr(at, 4);
  int value = 0;
  for (char c : digits) {
    if (!IsHex(c))
      throw rtl::EConvertError("'$" + digits + "' is not a valid integer value");
    value = value * 16 + HexValue(c);
  }
  return static_cast<char16_t>(value);
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string TAJInfo::JSONUnescape(const std::string& Source, const std::string& CRLF) {
  // In a quoted source the closing quote ends what escapes may use.
  const bool quoted = Source.size() >= 2 && Source.front() == '"' && Source.back() == '"';
  const size_t end = quoted ? Source.size() - 1 : Source.size();
  auto invalid = [&Source](size_t at) {
    // Positions count UTF-16 code units, from 1.
    const auto position =
        static_cast<int>(rtl::UTF16Length(std::string_view(Source).substr(0, at)) + 1);
    return EAJOError("Invalid escape at position %d", position);
  };

  std::string result;
  result.reserve(Source.size());
  size_t i = 0;
  while (i < Source.size()) {
    const char c = Source[i];
    if (c != '\\') {
      result += c;
      ++i;
      continue;
    }
    if (i + 1 >= end) throw invalid(i);
    switch (Source[i + 1]) {
      case '"': result += '"'; break;
      case '/': result += '/'; break;
      case '\\': result += '\\'; break;
      case 'n': result += CRLF; break;
      case 'r': break;
      case 't': result += '\t'; break;
      case 'b': result += '\b'; break;
      case 'f': result += '\f'; break;
      case 'u': {
        if (i + 6 > end) throw invalid(i);
        std::u16string units(1, CodeUnit(Source, i + 2));
        // A surrogate pair is one character; a lone surrogate becomes U+FFFD.
        if (IsHighSurrogate(units[0]) && i + 12 <= end && Source[i + 6] == '\\' &&
            Source[i + 7] == 'u') {
          const char16_t low = CodeUnit(Source, i + 8);
          if (IsLowSurrogate(low)) {
            units += low;
            i += 6;
          }
        }
        result += rtl::UTF16ToUTF8(units);
        i += 6;
        continue;
      }
      default: throw invalid(i);
    }
    i += 2;
  }
  return result;
}

}  // namespace wisp
