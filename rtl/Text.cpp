/*
 * Stateless UTF-8/UTF-16 conversion, ASCII-only case folding and comparison, trimming, splitting,
 * replacing and quoting. DecodeUTF8 drives both UTF-16 conversions and UTF16Length, and the
 * case-insensitive helpers reduce to CompareText through SameText. Trim and NextWord share
 * IsBlank's idea of a blank and return views into the caller's text, which must outlive them.
 */
#include "rtl/Text.h"

#include <algorithm>

namespace rtl {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so they pass through unchanged.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
// The unsigned cast keeps UTF-8 bytes from counting as blank. Codes 0 to 32 do count, tab, CR and
// LF among them.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

char32_t DecodeUTF8(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra;
  char32_t cp, min;
  // The lead byte fixes the sequence length. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. min rejects
  // overlong forms: C0 80 decodes to 0, below 0x80, and so gives U+FFFD.
  if ((b & 0xE0) == 0xC0) extra = 1, cp = b & 0x1F, min = 0x80;
  else if ((b & 0xF0) == 0xE0) extra = 2, cp = b & 0x0F, min = 0x800;
  else if ((b & 0xF8) == 0xF0) extra = 3, cp = b & 0x07, min = 0x10000;
  else return kReplacement;
  for (int k = 0; k < extra; ++k) {
    // On a bad continuation i stays on that byte, so the next call reads it as a new lead. A stray
    // lead byte consumes only itself.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void EncodeUTF8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u16string UTF8ToUTF16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = DecodeUTF8(s, i);
    // U+1F600 minus 0x10000 is 0xF600. That gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string UTF16ToUTF8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // Only a high surrogate followed by a low one combines, as D83D DE00 gives U+1F600. Any other
    // surrogate becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    EncodeUTF8(cp, out);
  }
  return out;
}

size_t UTF16Length(std::string_view s) {
  size_t n = 0;
  // Counts what UTF8ToUTF16 would emit: two units per supplementary code point and one for
  // everything else, U+FFFD included.
  for (size_t i = 0; i < s.size();) n += DecodeUTF8(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), AsciiUpper);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), AsciiLower);
  return r;
}

int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter sorts first, so "ab" comes before "ABC".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s) {
  return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

bool ContainsText(std::string_view s, std::string_view part) {
  // An empty part is found in any text. Otherwise every position is tried, which is quadratic in
  // the worst case.
  if (part.empty()) return true;
  for (size_t i = 0; i + part.size() <= s.size(); ++i)
    if (SameText(s.substr(i, part.size()), part)) return true;
  return false;
}

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// For "  ab  cd " it returns "ab" and leaves s as "cd". On an all-blank s both are empty.
std::string_view NextWord(std::string_view& s) {
  s = TrimLeft(s);
  size_t end = 0;
  while (end < s.size() && !IsBlank(s[end])) ++end;
  const std::string_view word = s.substr(0, end);
  s = Trim(s.substr(end));
  return word;
}

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          bool all, bool ignoreCase) {
  if (from.empty()) return std::string(s);
  std::string out;
  size_t i = 0;
  // Matches are taken left to right and never overlap: replacing "aa" with "b" in "aaa" gives
  // "ba".
  while (i < s.size()) {
    std::string_view here = s.substr(i, from.size());
    bool match = here.size() == from.size() && (ignoreCase ? SameText(here, from) : here == from);
    if (match) {
      out += to;
      i += from.size();
      if (!all) {
        out += s.substr(i);
        return out;
      }
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::vector<std::string> SplitString(std::string_view s, std::string_view separator) {
  std::vector<std::string> parts;
  if (separator.empty()) {
    parts.emplace_back(s);
    return parts;
  }
  size_t start = 0;
  // n separators give n+1 parts, empty ones kept: "a,,b" split at "," gives "a", "", "b". An empty
  // text gives one empty part.
  for (size_t pos; (pos = s.find(separator, start)) != std::string_view::npos;
       start = pos + separator.size())
    parts.emplace_back(s.substr(start, pos - start));
  parts.emplace_back(s.substr(start));
  return parts;
}

std::string QuotedStr(std::string_view s, char quote) {
  std::string out(1, quote);
  for (char c : s) {
    out += c;
    if (c == quote) out += c;
  }
  out += quote;
  return out;
}

std::string DequotedStr(std::string_view s, char quote) {
  if (s.empty() || s[0] != quote) return std::string(s);
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    // A doubled quote stands for one. The first single quote ends the text and drops anything
    // after it, while a missing closing quote keeps the rest.
    if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        out += quote;
        ++i;
      } else {
        break;
      }
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace rtl
