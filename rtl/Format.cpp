/*
 * Converts doubles and argument lists to text. Every float path first reduces the value to a
 * decimal digit string and an exponent (0.d1d2... x 10^exponent) through SignificantDigits, then
 * rounds it further in decimal and lays the digits out as general, exponent, fixed or number text,
 * or as a FormatFloat pattern. A pattern is split at semicolons into sections, each parsed into a
 * Section, and FormatFloat picks one by the value's sign and by whether it rounds to zero.
 * FormatArgs walks a printf-like string, consuming FormatArg values in order or from an explicit
 * index, and reuses the float formatters with the given TFormatSettings.
 */
#include "rtl/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "rtl/Convert.h"
#include "rtl/Exception.h"

namespace rtl {
namespace {

// |value| rounded to `precision` significant digits (correctly, from the
// binary value) as 0.d1d2d3... x 10^exponent, without trailing zeros; no
// digits for zero. Works in a fixed buffer: general formatting of many
// numbers (the JSON writer's) allocates nothing.
struct TDecimal {
  char digits[24];
  int count = 0;
  // One more than the scientific exponent: 123.45 is 0.12345 x 10^3, so exponent 3.
  int exponent = 0;
};

// Takes the digits and exponent of std::to_chars' scientific text.
void FromScientific(std::string_view text, TDecimal& d) {
  // "1.2345e+02" gives digits "12345"; the exponent after 'e', with a '+' skipped, is 2 and is
  // stored as 3. Trailing zeros are dropped, so "1.500e+00" keeps only "15".
  size_t e = text.find('e');
  d.count = 0;
  for (char c : text.substr(0, e))
    if (c != '.') d.digits[d.count++] = c;
  int exp10 = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exp10);
  d.exponent = exp10 + 1;
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
}

void SignificantDigits(double value, int precision, TDecimal& d) {
  value = std::fabs(value);
  d.count = d.exponent = 0;
  if (value == 0) return;
  precision = std::clamp(precision, 1, 17);
  char buf[64];
  // Subnormal values and precisions 16 and 17 go straight to the exact rounding at the end.
  if (precision <= 15 && value >= std::numeric_limits<double>::min()) {
    // The shortest text that reads back as the value is far cheaper than an
    // exact rounding. A normal double's neighbours are far closer than 15
    // digits can tell, so that text, cut to `precision` digits, rounds the
    // same way as the exact value, unless it lies exactly on the rounding
    // midpoint (then the exact value may lie on either side of it).
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    FromScientific(std::string_view(buf, res.ptr - buf), d);
    if (d.count <= precision) return;
    // For 0.125 at precision 2 the shortest digits "125" have exactly one extra digit and it is
    // '5', so this shortcut is skipped and to_chars rounds from the binary value instead.
    bool midpoint = d.count == precision + 1 && d.digits[precision] == '5';
    if (!midpoint) {
      // 999.7 at precision 3: digits "9997", the fourth is '7', so it rounds up; every kept digit
      // is 9, so the result is "1" with exponent 4, that is 1000.
      bool up = d.digits[precision] >= '5';
      d.count = precision;
      if (up) {
        int i = precision - 1;
        while (i >= 0 && d.digits[i] == '9') --i;
        if (i < 0) {
          d.digits[0] = '1';
          d.count = 1;
          ++d.exponent;
          return;
        }
        // Raising the last digit that is not 9 and cutting the count there drops the trailing 9s
        // that would have turned into zeros.
        ++d.digits[i];
        d.count = i + 1;
      }
      while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
      return;
    }
  }
  // precision - 1 fractional digits in scientific notation give `precision` significant digits,
  // rounded from the exact binary value.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                           precision - 1);
  FromScientific(std::string_view(buf, res.ptr - buf), d);
}

// A finite non-negative value as 0.d1d2d3... x 10^exponent, no trailing zeros.
struct Digits {
  std::string digits;  // empty for zero
  int exponent = 0;
};

Digits ToDigits(double value, int precision) {
  TDecimal dec;
  SignificantDigits(value, precision, dec);
  return Digits{std::string(dec.digits, dec.count), dec.exponent};
}

// Keeps `count` significant digits, rounding half away from zero.
void RoundToCount(Digits& d, int count) {
  // A negative count means every digit lies below the kept position, so the value becomes zero.
  if (count < 0) {
    d = Digits{};
    return;
  }
  if (static_cast<int>(d.digits.size()) <= count) return;
  // Rounds half away from zero on the stored decimal digits. With 0.7 and count 0, '7' rounds up,
  // no digit is left, so '1' is inserted and the exponent becomes 1, giving 1.
  bool up = d.digits[count] >= '5';
  d.digits.resize(count);
  if (up) {
    int i = count - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // A result that rounded to nothing is stored as zero: no digits and exponent 0.
  if (d.digits.empty()) d.exponent = 0;
}

// Keeps `decimals` digits after the decimal point.
void RoundToDecimals(Digits& d, int decimals) {
  if (d.digits.empty()) return;
  // 95.3674 with 2 decimals: digits "953674", exponent 2, so 4 digits are kept and the fifth, '7',
  // rounds up to "9537", that is 95.37.
  RoundToCount(d, d.exponent + decimals);
}

// Positions before the first or after the last stored digit read as '0', so callers can pad
// without checking bounds.
char DigitAt(const Digits& d, int i) {
  return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
}

// Empty when the exponent is zero or below (a value under 1); callers substitute "0".
std::string IntegerPart(const Digits& d) {
  std::string s;
  for (int i = 0; i < d.exponent; ++i) s += DigitAt(d, i);
  return s;
}

std::string FractionPart(const Digits& d, int decimals) {
  std::string s;
  for (int i = 0; i < decimals; ++i) s += DigitAt(d, d.exponent + i);
  return s;
}

std::string GroupThousands(const std::string& digits, char separator) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    // A separator goes before each position where the remaining count is a multiple of three:
    // "1234567" gives "1,234,567".
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// Exponent 5 with minDigits 3 and plusSign gives "+005"; -5 gives "-005".
std::string ExponentText(int exponent, int minDigits, bool plusSign) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (static_cast<int>(digits.size()) < minDigits)
    digits.insert(0, minDigits - digits.size(), '0');
  if (exponent < 0) return "-" + digits;
  return plusSign ? "+" + digits : digits;
}

std::string SpecialText(double value) {
  // Only reached for non-finite values, so anything that is not NaN is an infinity.
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// Writes the general format into `out` (room for FloatTextCapacity
// characters); returns the length.
size_t GeneralText(char* out, double value, int precision, int expDigits, char separator) {
  TDecimal d;
  SignificantDigits(value, precision, d);
  char* p = out;
  // Zero has no digits and prints "0" before any sign is written, so negative zero prints without
  // a minus.
  if (d.count == 0) {
    *p++ = '0';
    return 1;
  }
  if (value < 0) *p++ = '-';
  // Scientific when the integer part needs more than `precision` digits or the value is below
  // 0.00001: 1E20 has exponent 21, while 0.00001 has exponent -4 and stays fixed.
  if (d.exponent > precision || d.exponent < -4) {
    *p++ = d.digits[0];
    if (d.count > 1) {
      *p++ = separator;
      for (int i = 1; i < d.count; ++i) *p++ = d.digits[i];
    }
    *p++ = 'E';
    int e = d.exponent - 1;
    if (e < 0) *p++ = '-';
    char exp[8];
    auto res = std::to_chars(exp, exp + sizeof exp, e < 0 ? -e : e);
    // Zeros go after the minus sign, up to expDigits clamped to 0..4.
    for (int pad = std::clamp(expDigits, 0, 4) - static_cast<int>(res.ptr - exp); pad > 0; --pad)
      *p++ = '0';
    for (char* c = exp; c != res.ptr; ++c) *p++ = *c;
    return p - out;
  }
  if (d.exponent <= 0) {
    *p++ = '0';
    *p++ = separator;
    // One zero per step below exponent 0: 0.0123 has digits "123" and exponent -1, giving
    // "0.0123".
    for (int i = d.exponent; i < 0; ++i) *p++ = '0';
    for (int i = 0; i < d.count; ++i) *p++ = d.digits[i];
    return p - out;
  }
  // Runs of zeros fill the integer part once digits run out: digits "15" with exponent 4 print
  // "1500".
  for (int i = 0; i < d.exponent; ++i) *p++ = i < d.count ? d.digits[i] : '0';
  if (d.count > d.exponent) {
    *p++ = separator;
    for (int i = d.exponent; i < d.count; ++i) *p++ = d.digits[i];
  }
  return p - out;
}

std::string General(double value, int precision, int digits, const TFormatSettings& fs) {
  char buf[FloatTextCapacity];
  return std::string(buf, GeneralText(buf, value, precision, digits, fs.DecimalSeparator));
}

std::string Exponent(double value, int precision, int digits, const TFormatSettings& fs) {
  precision = std::clamp(precision, 1, 17);
  Digits d = ToDigits(value, precision);
  std::string sign = value < 0 && !d.digits.empty() ? "-" : "";
  int exp10 = d.digits.empty() ? 0 : d.exponent - 1;
  // The mantissa always has `precision` digits, padded by DigitAt: 1234.5 at precision 3 with 2
  // exponent digits gives "1.23E+03".
  std::string m(1, DigitAt(d, 0));
  if (precision > 1) {
    m += fs.DecimalSeparator;
    for (int i = 1; i < precision; ++i) m += DigitAt(d, i);
  }
  return sign + m + "E" + ExponentText(exp10, std::clamp(digits, 0, 4), true);
}

std::string Fixed(double value, int precision, int decimals, bool thousands,
                  const TFormatSettings& fs) {
  Digits d = ToDigits(value, precision);
  // An integer part longer than `precision` digits switches to general with no minimum exponent
  // digits.
  if (d.exponent > precision) return General(value, precision, 0, fs);
  decimals = std::clamp(decimals, 0, 18);
  // The digits were already rounded to `precision` significant digits by ToDigits; this second
  // rounding keeps `decimals` places, half away from zero.
  RoundToDecimals(d, decimals);
  std::string ip = IntegerPart(d);
  if (ip.empty()) ip = "0";
  if (thousands) ip = GroupThousands(ip, fs.ThousandSeparator);
  // The minus appears only when a nonzero digit survives rounding, so -0.001 with 2 decimals
  // prints "0.00".
  std::string sign = value < 0 && !d.digits.empty() ? "-" : "";
  if (decimals == 0) return sign + ip;
  return sign + ip + fs.DecimalSeparator + FractionPart(d, decimals);
}

std::string FloatText(double value, TFloatFormat format, int precision, int digits,
                      const TFormatSettings& fs) {
  if (!std::isfinite(value)) return SpecialText(value);
  precision = std::clamp(precision, 1, 17);
  switch (format) {
    case TFloatFormat::ffGeneral: return General(value, precision, digits, fs);
    case TFloatFormat::ffExponent: return Exponent(value, precision, digits, fs);
    case TFloatFormat::ffFixed: return Fixed(value, precision, digits, false, fs);
    case TFloatFormat::ffNumber: return Fixed(value, precision, digits, true, fs);
  }
  // An enum value outside the four formats gives empty text.
  return {};
}

// ---- pattern formatting -------------------------------------------------

struct Section {
  std::string prefix, suffix;    // literal text around the number
  int intPlaceholders = 0;       // placeholders before the decimal point
  int intZeros = 0;              // mandatory integer digits
  int decimals = 0;              // placeholders after the decimal point
  int minDecimals = 0;           // up to the last "0" after the point
  bool thousands = false;
  bool hasDigits = false;        // a section of literal text only shows no number
  bool scientific = false;
  // A '+' after E puts a sign on positive exponents too.
  bool expPlus = false;
  // Minimum exponent digits, at least 1 once the section is scientific.
  int expDigits = 0;
};

// Splits at ';' outside quotes and keeps the quote characters for ParseSection; there is always at
// least one part, and "a;;b" gives an empty middle part.
std::vector<std::string> SplitSections(std::string_view pattern) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : pattern) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

Section ParseSection(std::string_view p) {
  Section s;
  bool seenPlaceholder = false, afterPoint = false, seenZero = false;
  std::string pending;  // literal text since the last placeholder
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '"' || c == '\'') {
      // An unclosed quote takes the rest of the section as literal text.
      size_t end = p.find(c, i + 1);
      if (end == std::string_view::npos) end = p.size();
      pending.append(p.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '0' || c == '#') {
      if (!seenPlaceholder) s.prefix += pending;
      else s.suffix += pending;  // text between placeholders goes after the number
      pending.clear();
      seenPlaceholder = true;
      if (afterPoint) {
        ++s.decimals;
        // "0.0#0#" gives 4 decimals with minDecimals 3, so only the last "#" may be dropped.
        if (c == '0') s.minDecimals = s.decimals;
      } else {
        ++s.intPlaceholders;
        if (c == '0') seenZero = true;
        // Mandatory digits count from the first '0' on: "#0#" has 3 placeholders and 2 mandatory
        // digits.
        if (seenZero) ++s.intZeros;
      }
    } else if (c == '.' && !afterPoint && !s.scientific) {
      // A point before any placeholder still ends the prefix, so text before ".00" stays in front
      // of the number.
      afterPoint = true;
      if (!seenPlaceholder) {
        s.prefix += pending;
        pending.clear();
        seenPlaceholder = true;
      }
    } else if (c == ',' && !afterPoint && !s.scientific) {
      // A comma anywhere before the point turns on grouping and adds no literal text.
      s.thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < p.size() && (p[i + 1] == '+' || p[i + 1] == '-') &&
               seenPlaceholder && !s.scientific) {
      // Only "E+" or "E-" after a placeholder starts an exponent; any other E is literal text.
      s.scientific = true;
      s.expPlus = p[i + 1] == '+';
      i += 2;
      while (i < p.size() && p[i] == '0') {
        ++s.expDigits;
        ++i;
      }
      // Steps back one because the loop increments i; "E+" with no zeros still shows one exponent
      // digit.
      --i;
      if (s.expDigits == 0) s.expDigits = 1;
    } else {
      pending += c;
    }
  }
  if (seenPlaceholder) s.suffix += pending;
  else s.prefix += pending;
  s.hasDigits = s.intPlaceholders + s.decimals > 0;
  return s;
}

std::string FormatSection(const Section& s, double value, const TFormatSettings& fs) {
  if (!s.hasDigits) return s.prefix;
  std::string number;
  if (s.scientific) {
    // At least one digit sits before the point, and the exponent shifts to match: "00.0E+0" of
    // 1234 keeps "123", exponent 4 - 2 = 2, giving "12.3E+2".
    int intCount = std::max(1, s.intPlaceholders);
    Digits d = ToDigits(value, 15);
    RoundToCount(d, intCount + s.decimals);
    int exp10 = d.digits.empty() ? 0 : d.exponent - intCount;
    std::string ip;
    for (int i = 0; i < intCount; ++i) ip += DigitAt(d, i);
    std::string frac;
    for (int i = 0; i < s.decimals; ++i) frac += DigitAt(d, intCount + i);
    while (static_cast<int>(frac.size()) > s.minDecimals && frac.back() == '0') frac.pop_back();
    number = ip + (frac.empty() ? "" : std::string(1, fs.DecimalSeparator) + frac) + "E" +
             ExponentText(exp10, s.expDigits, s.expPlus);
  } else {
    Digits d = ToDigits(value, 15);
    RoundToDecimals(d, s.decimals);
    std::string ip = IntegerPart(d);
    // Mandatory integer zeros pad on the left before grouping, so "000" of 5 gives "005".
    if (static_cast<int>(ip.size()) < s.intZeros) ip.insert(0, s.intZeros - ip.size(), '0');
    if (s.thousands) ip = GroupThousands(ip, fs.ThousandSeparator);
    std::string frac = FractionPart(d, s.decimals);
    while (static_cast<int>(frac.size()) > s.minDecimals && frac.back() == '0') frac.pop_back();
    number = ip;
    if (!frac.empty()) number += fs.DecimalSeparator + frac;
    // When every optional digit vanished, as "#" of 0, the number is written "0".
    if (number.empty()) number = "0";
  }
  return s.prefix + number + s.suffix;
}

bool RoundsToZero(const Section& s, double value) {
  Digits d = ToDigits(value, 15);
  // Scientific sections keep significant digits, so only an exact zero counts as zero.
  if (s.scientific) return d.digits.empty();
  RoundToDecimals(d, s.decimals);
  return d.digits.empty();
}

// ---- printf-like formatting ----------------------------------------------

[[noreturn]] void InvalidFormat(std::string_view fmt) {
  throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

bool IsInteger(const FormatArg& a) {
  using K = FormatArg::Kind;
  return a.kind == K::Int32 || a.kind == K::Int64 || a.kind == K::UInt32 || a.kind == K::UInt64;
}

double AsDouble(const FormatArg& a) {
  using K = FormatArg::Kind;
  switch (a.kind) {
    case K::Int32:
    case K::Int64: return static_cast<double>(a.i);
    case K::UInt32:
    case K::UInt64: return static_cast<double>(a.u);
    default: return a.f;
  }
}

std::uint64_t AsUnsigned(const FormatArg& a) {
  using K = FormatArg::Kind;
  switch (a.kind) {
    // An Int32 is reinterpreted through 32 bits, so -1 becomes FFFFFFFF under %x rather than
    // sixteen F digits.
    case K::Int32: return static_cast<std::uint32_t>(a.i);
    case K::Int64: return static_cast<std::uint64_t>(a.i);
    default: return a.u;
  }
}

std::string PadDigits(std::string digits, int minDigits) {
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  return digits;
}

// Cuts UTF-8 text to at most `count` characters.
std::string_view TruncateChars(std::string_view s, int count) {
  size_t i = 0;
  for (int n = 0; i < s.size() && n < count; ++n) {
    // Counts one character per lead byte and skips 10xxxxxx continuation bytes, so a multibyte
    // character is never cut.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

}  // namespace

std::string FloatToStr(double value) { return FloatToStr(value, CurrentFormatSettings()); }
std::string FloatToStr(double value, const TFormatSettings& settings) {
  char buf[FloatTextCapacity];
  return std::string(buf, FloatToText(buf, value, settings));
}

size_t FloatToText(char* buffer, double value, const TFormatSettings& settings) {
  if (!std::isfinite(value)) {
    std::string special = SpecialText(value);
    // No terminating NUL is written; the caller uses the returned length.
    special.copy(buffer, special.size());
    return special.size();
  }
  return GeneralText(buffer, value, 15, 0, settings.DecimalSeparator);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatText(value, format, precision, digits, CurrentFormatSettings());
}
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings) {
  return FloatText(value, format, precision, digits, settings);
}

std::string FormatFloat(std::string_view pattern, double value) {
  return FormatFloat(pattern, value, CurrentFormatSettings());
}

std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& settings) {
  if (!std::isfinite(value)) return SpecialText(value);
  std::vector<std::string> parts = SplitSections(pattern);
  std::vector<Section> sections;
  for (const auto& p : parts) sections.push_back(ParseSection(p));
  // An empty section counts as absent: in "#;;zero" the empty middle falls back to the first
  // section.
  auto usable = [&](size_t i) { return i < parts.size() && !parts[i].empty(); };
  const Section& first = sections[0];
  // The zero section is used when present and the first section would show no digit, and is always
  // given 0.
  if (usable(2) && RoundsToZero(first, value)) return FormatSection(sections[2], 0, settings);
  // The negative section receives the magnitude and supplies its own sign text; no minus is added.
  if (value < 0 && usable(1)) return FormatSection(sections[1], -value, settings);
  std::string text = FormatSection(first, std::fabs(value), settings);
  // The minus is added only when the first section shows a nonzero number, so "0.0" of -0.01 gives
  // "0.0".
  if (value < 0 && !RoundsToZero(first, value)) text.insert(0, "-");
  return text;
}

std::string FormatArgs(std::string_view fmt, std::span<const FormatArg> args) {
  return FormatArgs(fmt, args, CurrentFormatSettings());
}

std::string FormatArgs(std::string_view fmt, std::span<const FormatArg> args,
                       const TFormatSettings& fs) {
  using K = FormatArg::Kind;
  std::string out;
  size_t next = 0;
  // Returns the next argument in order; an index specifier moves `next`, and later directives
  // continue from there.
  auto take = [&]() -> const FormatArg& {
    if (next >= args.size())
      throw EConvertError("No argument for format '" + std::string(fmt) + "'");
    return args[next++];
  };
  // Reads a run of digits or a '*', which consumes an integer argument; a '*' value may be
  // negative.
  auto number = [&](size_t& i, int& value) -> bool {  // digits or *
    if (i < fmt.size() && fmt[i] == '*') {
      const FormatArg& a = take();
      if (!IsInteger(a)) InvalidFormat(fmt);
      value = static_cast<int>(a.kind == K::Int32 || a.kind == K::Int64
                                   ? a.i
                                   : static_cast<std::int64_t>(a.u));
      ++i;
      return true;
    }
    if (i >= fmt.size() || fmt[i] < '0' || fmt[i] > '9') return false;
    value = 0;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') value = value * 10 + (fmt[i++] - '0');
    return true;
  };

  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A '%' at the very end has no type.
    if (++i >= fmt.size()) InvalidFormat(fmt);
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    int width = -1, precision = -1, value = 0;
    bool left = false;
    size_t digitsEnd = i;
    while (digitsEnd < fmt.size() && fmt[digitsEnd] >= '0' && fmt[digitsEnd] <= '9') ++digitsEnd;
    // Digits directly followed by ':' are an index, so "%1:s %s" uses the zero-based arguments 1
    // and 2.
    if (digitsEnd > i && digitsEnd < fmt.size() && fmt[digitsEnd] == ':') {
      number(i, value);
      next = static_cast<size_t>(value);
      ++i;
    }
    if (i < fmt.size() && fmt[i] == '-') {
      left = true;
      ++i;
    }
    if (number(i, value)) {
      // A negative '*' width means left alignment.
      if (value < 0) left = true;
      width = value < 0 ? -value : value;
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      if (!number(i, value)) InvalidFormat(fmt);
      precision = value;
    }
    if (i >= fmt.size()) InvalidFormat(fmt);
    // Setting bit 0x20 lowers letters, so "%X" and "%D" act as their lower-case forms.
    char type = static_cast<char>(fmt[i] | 0x20);
    std::string text;
    switch (type) {
      case 'd': {
        const FormatArg& a = take();
        if (!IsInteger(a)) InvalidFormat(fmt);
        bool neg = (a.kind == K::Int32 || a.kind == K::Int64) && a.i < 0;
        // 0 minus the unsigned value gives the magnitude even for the most negative 64-bit value.
        std::string digits = (a.kind == K::Int32 || a.kind == K::Int64)
                                 ? UIntToStr(neg ? 0 - static_cast<std::uint64_t>(a.i)
                                                 : static_cast<std::uint64_t>(a.i))
                                 : UIntToStr(a.u);
        // Zero padding goes after the sign: "%.3d" of -5 gives "-005".
        text = (neg ? "-" : "") + PadDigits(digits, precision);
        break;
      }
      case 'u': {
        const FormatArg& a = take();
        if (!IsInteger(a)) InvalidFormat(fmt);
        text = PadDigits(UIntToStr(AsUnsigned(a)), precision);
        break;
      }
      case 'x': {
        const FormatArg& a = take();
        if (!IsInteger(a)) InvalidFormat(fmt);
        text = IntToHex(AsUnsigned(a), std::max(precision, 0));
        break;
      }
      case 'p': {
        const FormatArg& a = take();
        std::uint64_t v;
        if (a.kind == K::Pointer) v = reinterpret_cast<std::uintptr_t>(a.p);
        else if (IsInteger(a)) v = AsUnsigned(a);
        else InvalidFormat(fmt);
        text = IntToHex(v, 16);
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n': {
        const FormatArg& a = take();
        if (a.kind != K::Float && !IsInteger(a)) InvalidFormat(fmt);
        double v = AsDouble(a);
        // e and g default to 15 significant digits with at least 3 exponent digits; f and n always
        // use 15 significant digits, with precision as the decimals, default 2.
        if (type == 'e')
          text = FloatText(v, TFloatFormat::ffExponent, precision < 0 ? 15 : precision, 3, fs);
        else if (type == 'g')
          text = FloatText(v, TFloatFormat::ffGeneral, precision < 0 ? 15 : precision, 3, fs);
        else
          text = FloatText(v, type == 'f' ? TFloatFormat::ffFixed : TFloatFormat::ffNumber, 15,
                           precision < 0 ? 2 : precision, fs);
        break;
      }
      case 's': {
        const FormatArg& a = take();
        std::string_view s;
        char ch = 0;
        // A Char argument is viewed through the local ch, which lives until text is built below.
        if (a.kind == K::Text) s = a.s;
        else if (a.kind == K::Char) s = std::string_view(&(ch = static_cast<char>(a.i)), 1);
        else InvalidFormat(fmt);
        text = precision >= 0 ? TruncateChars(s, precision) : s;
        break;
      }
      default: InvalidFormat(fmt);
    }
    // Width is compared with the byte length of text and filled with spaces on the side chosen by
    // alignment.
    if (width > static_cast<int>(text.size())) {
      std::string pad(width - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

}  // namespace rtl
