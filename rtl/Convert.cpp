/*
 * Converts between text and numbers or booleans. Integer parsing goes through ParseInteger (trim,
 * sign, "$" or "0x" hex prefix, std::from_chars) and then a range check per target type; float
 * parsing rebuilds the text with '.' in place of the settings' decimal separator and hands it to
 * fast_float. Try functions return false on bad input, StrTo functions raise EConvertError, and
 * Def functions return the fallback.
 */
#include "rtl/Convert.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fast_float/fast_float.h>

#include "rtl/Exception.h"
#include "rtl/Text.h"

namespace rtl {
namespace {

// Parses sign and magnitude; the caller checks the range.
bool ParseInteger(std::string_view s, bool& negative, std::uint64_t& magnitude) {
  s = Trim(s);
  negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // "-$FF" and "-0xff" both give negative and magnitude 255. A prefix with no digits after it,
  // such as "0x", fails below; a second sign fails in from_chars.
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  return ec == std::errc() && ptr == s.data() + s.size();
}

template <typename T>
bool TrySigned(std::string_view s, T& value) {
  bool negative;
  std::uint64_t magnitude;
  if (!ParseInteger(s, negative, magnitude)) return false;
  using U = std::make_unsigned_t<T>;
  // For int the limit is 2147483647, or 2147483648 when negative, so "-2147483648" passes and 0
  // minus the magnitude in unsigned arithmetic converts to the minimum int.
  U limit = negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
  if (magnitude > limit) return false;
  value = negative ? static_cast<T>(0 - static_cast<U>(magnitude)) : static_cast<T>(magnitude);
  return true;
}

[[noreturn]] void NotInteger(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

}  // namespace

std::string IntToStr(std::int64_t value) { return std::to_string(value); }
std::string UIntToStr(std::uint64_t value) { return std::to_string(value); }

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
}

std::string IntToHex(std::uint64_t value, int digits) {
  std::string s;
  do {
    s.insert(s.begin(), kHex[value & 15]);
    value >>= 4;
  } while (value);
  // Pads to digits but never cuts: IntToHex(255, 4) gives "00FF", IntToHex(255, 1) gives "FF", and
  // the do-while makes 0 give "0".
  if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
  return s;
}

std::string BytesToHex(std::string_view bytes) {
  std::string s;
  s.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // High nibble first, upper case: the byte 0x3C gives "3C".
    s += kHex[static_cast<unsigned char>(c) >> 4];
    s += kHex[static_cast<unsigned char>(c) & 15];
  }
  return s;
}

std::string BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return value ? "True" : "False";
  return value ? "-1" : "0";
}

bool TryStrToInt(std::string_view s, int& value) { return TrySigned(s, value); }
bool TryStrToInt64(std::string_view s, std::int64_t& value) { return TrySigned(s, value); }

bool TryStrToUInt64(std::string_view s, std::uint64_t& value) {
  bool negative;
  std::uint64_t magnitude;
  // "-0" is accepted as 0; any other negative fails.
  if (!ParseInteger(s, negative, magnitude) || (negative && magnitude != 0)) return false;
  value = magnitude;
  return true;
}

int StrToInt(std::string_view s) {
  int v;
  if (!TryStrToInt(s, v)) NotInteger(s);
  return v;
}

std::int64_t StrToInt64(std::string_view s) {
  std::int64_t v;
  if (!TryStrToInt64(s, v)) NotInteger(s);
  return v;
}

std::uint64_t StrToUInt64(std::string_view s) {
  std::uint64_t v;
  if (!TryStrToUInt64(s, v)) NotInteger(s);
  return v;
}

int StrToIntDef(std::string_view s, int fallback) {
  int v;
  return TryStrToInt(s, v) ? v : fallback;
}

std::int64_t StrToInt64Def(std::string_view s, std::int64_t fallback) {
  std::int64_t v;
  return TryStrToInt64(s, v) ? v : fallback;
}

bool TryStrToFloat(std::string_view s, double& value) {
  return TryStrToFloat(s, value, CurrentFormatSettings());
}

bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& settings) {
  s = Trim(s);
  // Rebuild the text in the form from_chars reads, checking the grammar on the way.
  std::string text;
  size_t i = 0;
  // Only '-' is copied, so the rebuilt text never starts with '+'.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') text += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') text += s[i++], ++digits;
  if (i < s.size() && s[i] == settings.DecimalSeparator) {
    text += '.';
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') text += s[i++], ++digits;
  }
  // Counts digits on both sides of the separator: with ',' as separator "1," and ",5" pass this
  // check, "," alone fails.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    text += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) text += s[i++];
    size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') text += s[i++], ++expDigits;
    if (expDigits == 0) return false;
  }
  // Anything left over, such as "1,5x" or a second separator, rejects the text.
  if (i != s.size()) return false;
  return TryDecimalTextToFloat(text, value);
}

bool TryDecimalTextToFloat(std::string_view text, double& value) {
  // fast_float rounds correctly at both ends of the range: past the smallest
  // subnormal it gives 0 (as it should), past the largest double infinity,
  // which is no value of the text.
  double v;
  auto [ptr, ec] = fast_float::from_chars(text.data(), text.data() + text.size(), v);
  // Text like "1e400" overflows to infinity and is rejected here.
  if (ec != std::errc() || ptr != text.data() + text.size() || std::isinf(v) || std::isnan(v)) return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view s) { return StrToFloat(s, CurrentFormatSettings()); }

double StrToFloat(std::string_view s, const TFormatSettings& settings) {
  double v;
  if (!TryStrToFloat(s, v, settings))
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(std::string_view s, double fallback) {
  double v;
  return TryStrToFloat(s, v) ? v : fallback;
}

bool TryStrToBool(std::string_view s, bool& value) {
  if (SameText(s, "True")) {
    value = true;
    return true;
  }
  if (SameText(s, "False")) {
    value = false;
    return true;
  }
  double d;
  // Falls back to a number read with the current format settings: "0" gives false, "-1" gives
  // true.
  if (TryStrToFloat(s, d)) {
    value = d != 0;
    return true;
  }
  return false;
}

bool StrToBool(std::string_view s) {
  bool v;
  if (!TryStrToBool(s, v))
    throw EConvertError("'" + std::string(s) + "' is not a valid boolean value");
  return v;
}

}  // namespace rtl
