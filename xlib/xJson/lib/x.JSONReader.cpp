/*
 * Implements the pull tokenizer over a full in-memory copy of the input. A single pending-token
 * slot (FPeeked) is filled lazily by DoPeek, which reads the top of the scope stack to decide
 * which punctuation may come next and then classifies the value. Keywords and numbers are scanned
 * and consumed at peek time, with the number's integer or quick double value cached. For strings
 * and names only the opening quote is consumed at peek; their text is taken by ReadQuotedRaw when
 * a Read or Skip call consumes them. Every Read call checks the pending state, consumes it and
 * resets the slot to jstNone, so the next query peeks afresh. Object reads also keep the dotted
 * path in fFullName.
 */
#include "xlib/xJson/lib/x.JSONReader.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "rtl/Convert.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/LogServices.h"
#include "rtl/Text.h"

namespace wisp {
namespace {

// Bytes skipped between tokens; the table is indexed by the unsigned byte, so any input byte is a
// valid index.
constexpr std::array<bool, 256> kWhitespace = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) t[c] = true;
  return t;
}();

// What must follow a keyword or a number.
constexpr std::array<bool, 256> kTerminator = [] {
  std::array<bool, 256> t{};
  // A keyword or number followed by any byte not listed here, as in 12x or truex, is rejected;
  // callers handle the end of the input separately.
  for (unsigned char c : {'/', '\\', ';', '#', '{', '}', '[', ']', ':', ',', '\'', ' ', '\r', '\n',
                          '\f', '\t'})
    t[c] = true;
  return t;
}();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Eight digits at once (little-endian bytes, first digit lowest).
bool EightDigits(std::uint64_t v) {
  // A byte is a digit when its high nibble is 3 and adding 6 does not carry into the high nibble
  // (low nibble at most 9); both tests run on all eight bytes at once.
  return ((v & 0xF0F0F0F0F0F0F0F0ull) |
          (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) == 0x3333333333333333ull;
}
std::uint64_t EightDigitsValue(std::uint64_t v) {
  constexpr std::uint64_t mask = 0x000000FF000000FFull;
  // Subtracting '0' from every byte is meaningful only because the caller has already accepted the
  // word with EightDigits.
  v -= 0x3030303030303030ull;
  v = v * 10 + (v >> 8);  // pairs
  // After pairing, bytes 0, 2, 4 and 6 hold two-digit values in reading order; the two masked
  // multiplies weight them and the upper 32 bits of the sum are the whole value, so "12345678"
  // gives 12345678.
  return (((v & mask) * 0x000F424000000064ull) + (((v >> 16) & mask) * 0x0000271000000001ull)) >> 32;
}

// Adds the digits at `p` to `mantissa` (which may wrap past 19 digits; the
// caller then does not use it) and returns the end of them.
inline const char* TakeDigits(const char* p, const char* end, std::uint64_t& mantissa) {
  std::uint64_t m = mantissa;  // in a register: `p` could alias `mantissa`
  // Eight digits per step, using memcpy for an unaligned read; the loop stops at a block holding a
  // non-digit or when fewer than eight bytes remain, leaving those to the smaller steps.
  for (std::uint64_t w; end - p >= 8; p += 8) {
    std::memcpy(&w, p, 8);
    if (!EightDigits(w)) break;
    m = m * 100000000 + EightDigitsValue(w);
  }
  if (end - p >= 4) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    // The four-byte form of the EightDigits test.
    if (((w & 0xF0F0F0F0u) | (((w + 0x06060606u) & 0xF0F0F0F0u) >> 4)) == 0x33333333u) {
      w -= 0x30303030u;
      w = w * 10 + (w >> 8);  // pairs in bytes 0 and 2
      // Example "1234": byte 0 becomes 12 and byte 2 becomes 34, so m becomes m * 10000 + 1234.
      m = m * 10000 + (w & 0xFF) * 100 + ((w >> 16) & 0xFF);
      p += 4;
    }
  }
  while (IsDigit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  mantissa = m;
  return p;
}

// A result of -1 marks a non-hex character, which ReadUnit turns into an error.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void InvalidCode(size_t backslash) {
  // The offset is reported 1-based.
  throw rtl::EConvertError("Invalid code at position %s", rtl::UIntToStr(backslash + 1));
}

// The four hex digits of a \u escape whose backslash is at `at`.
char32_t ReadUnit(std::string_view s, size_t at) {
  if (at + 6 > s.size()) InvalidCode(at);
  char32_t unit = 0;
  for (size_t k = at + 2; k < at + 6; ++k) {
    int h = HexValue(s[k]);
    if (h < 0) InvalidCode(at);
    // Digits accumulate most significant first: 00e9 gives 0xE9.
    unit = (unit << 4) | static_cast<char32_t>(h);
  }
  return unit;
}

// A whole double value within the 64-bit range; no cast out of range.
bool WholeInt64(double d, std::int64_t& value) {
  constexpr double kTwo63 = 9223372036854775808.0;
  // The negated range test also rejects NaN. The bounds include -2^63 and exclude 2^63, so the
  // cast below is always defined. The trunc test rejects values such as 1.5.
  if (!(d >= -kTwo63 && d < kTwo63) || std::trunc(d) != d) return false;
  value = static_cast<std::int64_t>(d);
  return true;
}

const rtl::TFormatSettings& Settings() { return rtl::CurrentFormatSettings(); }

// mantissa x 10^scale as the nearest double, when a quick computation can
// tell it: the 64-bit significand of the x87 extended type holds the
// mantissa and every power of ten up to 10^27 exactly, so a product is
// rounded once, and a product with a rounded reciprocal lands within two
// units of the last place (of 64 bits) of the exact value. Rounding that to
// the double's 53 bits gives the same as rounding the exact value unless a
// midpoint between two doubles lies that close; then it cannot tell (false).
bool QuickDouble(std::uint64_t mantissa, int scale, bool negative, double& value) {
  // Without a 64-bit long double significand the quick path is never taken and the caller converts
  // the text instead.
  if constexpr (std::numeric_limits<long double>::digits != 64) {
    return false;
  } else {
    static constexpr auto kPowers = [] {
      std::array<long double, 28> p{};
      p[0] = 1;
      for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
      return p;
    }();
    static constexpr auto kReciprocals = [] {
      std::array<long double, 28> r{};
      for (size_t i = 0; i < r.size(); ++i) r[i] = 1 / kPowers[i];
      return r;
    }();
    // Zero needs no rounding check and keeps its sign, so -0 reads as negative zero.
    if (mantissa == 0) {
      value = negative ? -0.0 : 0.0;
      return true;
    }
    // Only scales covered by the 28-entry tables are handled; 1e30, for example, goes to the text
    // conversion.
    if (scale < -27 || scale > 27) return false;
    long double x = static_cast<long double>(mantissa);
    x *= scale < 0 ? kReciprocals[-scale] : kPowers[scale];
    std::uint64_t significand;
    // The first eight bytes of the x87 extended value are its 64-bit significand.
    std::memcpy(&significand, &x, sizeof significand);
    std::uint64_t dropped = significand & 0x7FF;  // the bits below the double's
    // 0x400 is half of the 11 dropped bits' range, the point halfway between two doubles. Within 3
    // of it, the product's error could put the exact value on either side of that point, so the
    // answer is left to the text conversion. Example: mantissa 125 with scale 2 gives 12500
    // exactly, and its dropped bits are 0.
    if (dropped >= 0x400 - 3 && dropped <= 0x400 + 3) return false;
    value = static_cast<double>(negative ? -x : x);
    return true;
  }
}

}  // namespace

// Appends to `out`, so text already in it is kept; each run between backslashes is copied with one
// append.
void UnescapeJSONText(std::string_view s, std::string& out) {
  size_t i = 0;
  while (i < s.size()) {
    size_t slash = s.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(s.data() + i, s.size() - i);
      return;
    }
    out.append(s.data() + i, slash - i);
    // A backslash as the last byte has no escape character to read.
    if (slash + 1 >= s.size()) throw rtl::EConvertError("Unexpected end of string");
    char c = s[slash + 1];
    i = slash + 2;
    switch (c) {
      case '"': out += '"'; break;
      case '/': out += '/'; break;
      case '\\': out += '\\'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        char32_t unit = ReadUnit(s, slash);
        // Moves past the first escape; a following second escape is consumed only when it
        // completes a pair.
        i = slash + 6;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < s.size() && s[i] == '\\' &&
            s[i + 1] == 'u') {
          char32_t low = ReadUnit(s, i);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;  // a lone half
        rtl::EncodeUTF8(unit, out);
        break;
      }
      // Any other escaped character, such as x, raises with the backslash's position.
      default: InvalidCode(slash);
    }
  }
}

std::string UnescapeJSONText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  UnescapeJSONText(s, out);
  return out;
}

// ---- XJSONReader ------------------------------------------------------------

XJSONReader::XJSONReader(rtl::TStream& AStream) : FReader(AStream) {
  // The document scope at the bottom keeps Top() valid for DoPeek, and makes a stack size of 1
  // mean the top level.
  FStack.Push(jscEmptyDocument);
}

void XJSONReader::PushScope(XJSONScope s) {
  // Capacity 256 with the document scope allows 255 nested arrays and objects; one more raises
  // ETooManyDepthLevels.
  if (FStack.Full()) throw ETooManyDepthLevels();
  FStack.Push(s);
}

int XJSONReader::NextNonWhitespace() {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
  const char* const in = FReader.FReadStream.data();
  const size_t size = FReader.FReadStream.size();
  size_t pos = FReader.FPos;
  // Each pass skips blank runs eight bytes at a time, then tests one byte; a whitespace byte
  // advances the position by one and the loop repeats. The byte is returned as 0 to 255, so -1 can
  // mean end of input, where FPos is left at the size.
  for (;; ++pos) {
    // Indentation goes by eight blanks at a time.
    for (std::uint64_t w; pos + 8 <= size; pos += 8) {
      std::memcpy(&w, in + pos, 8);
      if (w != kEightBlanks) break;
    }
    if (pos >= size) {
      FReader.FPos = size;
      return -1;
    }
    auto c = static_cast<unsigned char>(in[pos]);
    if (!kWhitespace[c]) {
      FReader.FPos = pos;
      return c;
    }
  }
}

// Decides the next token from the top scope and updates that scope before reading on. Array and
// object scopes turn non-empty at their first element. An object scope becomes jscDanglingName
// once a name is expected, and returns to jscNonEmptyObject when the colon is read.
XJSONReader::XJSONState XJSONReader::DoPeek() {
  XJSONScope& top = FStack.Top();
  switch (top) {
    case jscEmptyArray:
      top = jscNonEmptyArray;
      // Passing true lets a ']' directly after '[' close an empty array.
      return PeekValue(true);
    case jscNonEmptyArray: {
      int c = NextNonWhitespace();
      if (c == ',') {
        ++FReader.FPos;
        return PeekValue(false);
      }
      if (c == ']') {
        ++FReader.FPos;
        return jstEndArray;
      }
      // Raised for anything other than a comma or ']' after an array element, including the end of
      // input.
      throw EUnterminatedArray();
    }
    case jscEmptyObject:
    case jscNonEmptyObject: {
      bool wasEmpty = top == jscEmptyObject;
      // Set before reading, even when '}' ends the object, because ReadEndObject pops this scope
      // anyway.
      top = jscDanglingName;
      int c = NextNonWhitespace();
      if (!wasEmpty) {
        if (c == '}') {
          ++FReader.FPos;
          return jstEndObject;
        }
        if (c != ',') throw EUnterminatedObject();
        ++FReader.FPos;
        c = NextNonWhitespace();
      }
      if (c == '"') {
        ++FReader.FPos;
        return jstDoubleQuotedName;
      }
      // A '}' right after '{' is an empty object; after a comma it is not, so {"a":1,} raises
      // ENameExpected.
      if (c == '}' && wasEmpty) {
        ++FReader.FPos;
        return jstEndObject;
      }
      throw ENameExpected();
    }
    case jscDanglingName:
      top = jscNonEmptyObject;
      if (NextNonWhitespace() != ':') throw EColonExpected();
      ++FReader.FPos;
      return PeekValue(false);
    case jscEmptyDocument:
      top = jscNonEmptyDocument;
      return PeekValue(false);
    case jscNonEmptyDocument:
      // Only whitespace may follow the root value; the end then yields jstEOF on every later peek.
      if (NextNonWhitespace() < 0) return jstEOF;
      throw EMultipleRootNotAllowed();
  }
  // Reached only for a scope byte outside the enum.
  throw EExpectedValue();
}

// Strings and brackets are recognised by their first byte, and only that byte is consumed here;
// keywords and numbers are scanned to their end.
XJSONReader::XJSONState XJSONReader::PeekValue(bool emptyArray) {
  int c = NextNonWhitespace();
  switch (c) {
    case '"':
      // A stack size of 1 means the document level, where only an object or array may start.
      if (FStack.FStackSize == 1) throw EObjectOrArrayExpected();
      ++FReader.FPos;
      return jstDoubleQuoted;
    case '[':
      ++FReader.FPos;
      return jstBeginArray;
    case '{':
      ++FReader.FPos;
      return jstBeginObject;
    case ']':
      // A ']' where a value must come, as in [1,], raises.
      if (!emptyArray) throw EExpectedValue();
      ++FReader.FPos;
      return jstEndArray;
    default: break;
  }
  // Same top-level rule for keywords, numbers and stray bytes, checked before the end test, so
  // empty input raises EObjectOrArrayExpected.
  if (FStack.FStackSize == 1) throw EObjectOrArrayExpected();
  if (c < 0) throw EExpectedValue();
  XJSONState s = PeekKeyword(static_cast<char>(c));
  // Keyword first, then number; a byte that starts neither, such as x, raises.
  if (s == jstNone) s = PeekNumber();
  if (s == jstNone) throw EExpectedValue();
  return s;
}

XJSONReader::XJSONState XJSONReader::PeekKeyword(char c) {
  const char* rest;
  XJSONState result;
  switch (c) {
    case 't':
    case 'T': rest = "rue", result = jstTrue; break;
    case 'f':
    case 'F': rest = "alse", result = jstFalse; break;
    case 'n':
    case 'N': rest = "ull", result = jstNull; break;
    default: return jstNone;
  }
  ++FReader.FPos;
  for (; *rest; ++rest)
    if ((FReader.NextChar() | 0x20) != *rest) throw EExpectedValue();
  // The keyword may end the input or be followed by a terminator; input such as nulls or true1
  // raises.
  if (!FReader.Eof() && !kTerminator[static_cast<unsigned char>(FReader.PeekChar())])
    throw EExpectedValue();
  return result;
}

// The number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, at
// most 254 characters, followed by a terminator. Where the text breaks the
// grammar, the first offending character decides: the end of the input
// raises EEndOfInputReached, anything else EExpectedValue (also a number
// running past 254 characters).
XJSONReader::XJSONState XJSONReader::PeekNumber() {
  constexpr size_t kMaxLength = 254;
  const std::string& in = FReader.FReadStream;
  const char* const start = in.data() + FReader.FPos;
  const char* const end = in.data() + in.size();
  const char* p = start;
  // A number already longer than the limit gets EExpectedValue, even at the end of input.
  auto fail = [&](const char* at) {
    if (static_cast<size_t>(at - start) > kMaxLength) throw EExpectedValue();
    if (at == end) {
      FReader.FPos = in.size();
      throw XJSONStreamReader::EEndOfInputReached();
    }
    throw EExpectedValue();
  };
  bool negative = *p == '-';
  if (negative) ++p;
  if (!IsDigit(*p)) {
    // Without a sign, a non-digit is simply no number and PeekValue raises; after '-' it is an
    // error here, as in -x or a trailing '-'.
    if (!negative) return jstNone;
    fail(p);
  }
  // The digits are gathered on the way; up to 19 of them fit an unsigned
  // 64-bit number. The input copy ends with a NUL, so looking one past its
  // end is safe (and finds no digit).
  std::uint64_t mantissa = 0;
  const char* digits = p;
  // A leading zero stands alone: "01" stops after the 0, then fails the terminator test on the 1.
  if (*p == '0') {
    ++p;
  } else {
    p = TakeDigits(p, end, mantissa);
  }
  // The zero of 0.5 adds nothing to the mantissa and does not count toward the 19-digit limit.
  const ptrdiff_t integerDigits = *digits == '0' ? 0 : p - digits;
  ptrdiff_t fractionDigits = 0;
  int scale = 0;
  bool integer = true;
  if (p < end && *p == '.') {
    integer = false;
    const char* fraction = ++p;
    if (!IsDigit(*p)) fail(p);
    p = TakeDigits(p, end, mantissa);
    fractionDigits = p - fraction;
    // Each fraction digit moves the decimal point once, so 12.34 has mantissa 1234 and scale -2.
    // The cap keeps the int in range for very long fractions, which are never exact anyway.
    scale = -static_cast<int>(std::min<ptrdiff_t>(fractionDigits, 1000));
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    integer = false;
    ++p;
    // The sign is noted before it is skipped, so 1e+5 and 1e5 are the same.
    bool negativeExponent = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (!IsDigit(*p)) fail(p);
    int exponent = 0;
    while (IsDigit(*p)) {
      // Digits beyond this size are consumed but not added, so the exponent cannot overflow; such
      // a scale is far outside QuickDouble's range.
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    // Example -12.5e3: mantissa 125 and scale -1 + 3 = 2.
    scale += negativeExponent ? -exponent : exponent;
  }
  // A number that ends the input fails here with EEndOfInputReached; the root is always an object
  // or array, so valid input never ends in a number.
  if (p == end || !kTerminator[static_cast<unsigned char>(*p)]) fail(p);
  size_t length = static_cast<size_t>(p - start);
  if (length > kMaxLength) throw EExpectedValue();
  // Only here is the number consumed; on any earlier error FPos stays at its start, or at the end
  // for end of input.
  FReader.FPos += length;

  // Up to 19 digits cannot wrap the mantissa, since 10^19 - 1 < 2^64.
  const bool exact = integerDigits + fractionDigits <= 19;
  if (integer && exact) {
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // |INT64_MIN|
    // 2^63 fits only when negated: -9223372036854775808 becomes INT64_MIN through the unsigned
    // subtraction, while 9223372036854775808 goes on as jstNumber.
    if (mantissa < kLimit || (negative && mantissa == kLimit)) {
      FPeekedInt64 = negative ? static_cast<std::int64_t>(0 - mantissa)
                              : static_cast<std::int64_t>(mantissa);
      return jstInt64;
    }
  }
  // Points into the input copy, which lives as long as the reader.
  FPeekedNumber = std::string_view(start, length);
  FPeekedNumberIsInteger = integer;
  // The quick double is tried only when the mantissa is exact; otherwise NumberValue converts the
  // text.
  FPeekedDoubleReady = exact && QuickDouble(mantissa, scale, negative, FPeekedDouble);
  return jstNumber;
}

// Starts just after the opening quote, which the peek consumed, and returns the raw text up to the
// closing quote with escapes untouched. The view points into the input copy, and FPos moves past
// the closing quote.
std::string_view XJSONReader::ReadQuotedRaw() {
  const std::string& in = FReader.FReadStream;
  const char* start = in.data() + FReader.FPos;
  const char* end = in.data() + in.size();
  const char* p = start;
  for (;;) {
    auto q = static_cast<const char*>(std::memchr(p, '"', end - p));
    // A text the input ends in is cut off (a truncated file): taking what
    // is there as the whole value would store a damaged value.
    if (!q) {
      FReader.FPos = in.size();
      throw XJSONStreamReader::EEndOfInputReached();
    }
    // A quote after an odd number of backslashes is part of the text.
    const char* b = q;
    while (b > start && b[-1] == '\\') --b;
    if (((q - b) & 1) == 0) {
      FReader.FPos = q + 1 - in.data();
      return std::string_view(start, q - start);
    }
    p = q + 1;
  }
}

// Peeks if nothing is pending; on a mismatch the pending token is left as it is.
void XJSONReader::Expect(XJSONState expected) {
  if (PendingState() != expected) throw EInvalidStateException(expected);
}

XJSONToken XJSONReader::Peek() {
  // Peeking may raise a syntax error; jstEOF reaches jstoEOF through the default case.
  switch (PendingState()) {
    case jstBeginObject: return jstoBeginObject;
    case jstEndObject: return jstoEndObject;
    case jstBeginArray: return jstoBeginArray;
    case jstEndArray: return jstoEndArray;
    case jstTrue:
    case jstFalse: return jstoBoolean;
    case jstNull: return jstoNull;
    case jstDoubleQuoted:
    case jstBuffered: return jstoText;
    case jstDoubleQuotedName: return jstoName;
    case jstInt64:
    case jstNumber: return jstoNumber;
    default: return jstoEOF;
  }
}

bool XJSONReader::HasNext() {
  XJSONToken t = Peek();
  return t != jstoEndObject && t != jstoEndArray;
}

bool XJSONReader::IsNull() { return Peek() == jstoNull; }
bool XJSONReader::Eof() { return Peek() == jstoEOF; }
// Unlike Peek, this tells numbers already held as int64 apart from other numbers.
bool XJSONReader::IsInt64() { return PendingState() == jstInt64; }

void XJSONReader::ReadBeginObject() {
  Expect(jstBeginObject);
  PushScope(jscEmptyObject);
  FPeeked = jstNone;
  // Builds the path of the object being opened. A member name just read is appended (root becomes
  // root.A); otherwise the path restarts at root, or at root plus fObjName when the object reader
  // has set it.
  if (!fDeferredName.empty()) fFullName.append(1, '.').append(fDeferredName);
  else if (!fObjName.empty()) fFullName.assign("root.").append(fObjName);
  else fFullName.assign("root");
}

void XJSONReader::ReadEndObject() {
  Expect(jstEndObject);
  // The scope is popped and the token consumed before the path is shortened, so a failure there is
  // only logged and does not leave the end token pending.
  FStack.Pop();
  FPeeked = jstNone;
  try {
    ChopJSONPath(fFullName);
  } catch (const std::exception& e) {
    rtl::ClassLog(this)->error("XJSONReader.ChopName", e.what());
  }
  // Cleared so the next object appends only a name read after this point.
  fDeferredName.clear();
}

void XJSONReader::ReadBeginArray() {
  Expect(jstBeginArray);
  PushScope(jscEmptyArray);
  FPeeked = jstNone;
}

void XJSONReader::ReadEndArray() {
  Expect(jstEndArray);
  FStack.Pop();
  FPeeked = jstNone;
}

const std::string& XJSONReader::ReadName() {
  Expect(jstDoubleQuotedName);
  std::string_view name = ReadQuotedRaw();
  FPeeked = jstNone;
  // The returned reference is overwritten by the next ReadName and cleared by ReadEndObject.
  fDeferredName.assign(name);
  return fDeferredName;
}

std::string XJSONReader::PeekName() {
  Expect(jstDoubleQuotedName);
  size_t at = FReader.FPos;
  std::string name(ReadQuotedRaw());
  // Rewinds to just after the opening quote so that ReadName or SkipValue reads the name again;
  // FPeeked is left unchanged.
  FReader.FPos = at;
  return name;
}

std::string XJSONReader::ReadString() {
  std::string result;
  switch (PendingState()) {
    case jstDoubleQuoted: {
      std::string_view raw = ReadQuotedRaw();
      // Text without a backslash is copied as it stands, skipping the decoder.
      if (raw.find('\\') == std::string_view::npos) result.assign(raw);
      else UnescapeJSONText(raw, result);
      break;
    }
    // Quoted text that ReadDouble or PendingInt64 buffered before their conversion raised.
    case jstBuffered: UnescapeJSONText(FPeekedString, result); break;
    // Numbers come back as text: an int64 reformatted, and any other number exactly as written,
    // such as 1.50e3.
    case jstInt64: result = rtl::IntToStr(FPeekedInt64); break;
    case jstNumber: result.assign(FPeekedNumber); break;
    default: throw EInvalidStateException(jstDoubleQuoted);
  }
  FPeeked = jstNone;
  // Cleared so that no buffered text outlives its token.
  FPeekedString.clear();
  return result;
}

bool XJSONReader::ReadBoolean() {
  XJSONState s = PendingState();
  // Reports jstTrue as the expected state for either keyword.
  if (s != jstTrue && s != jstFalse) throw EInvalidStateException(jstTrue);
  FPeeked = jstNone;
  return s == jstTrue;
}

void XJSONReader::ReadNull() {
  Expect(jstNull);
  FPeeked = jstNone;
}

double XJSONReader::NumberValue() const {
  // The value the quick path found at peek time, if any.
  if (FPeekedDoubleReady) return FPeekedDouble;
  // The peek checked the form; only a value beyond the double range fails
  // here, and the platform's conversion then names it.
  double d;
  if (!rtl::TryDecimalTextToFloat(FPeekedNumber, d)) return rtl::StrToFloat(FPeekedNumber, Settings());
  return d;
}

double XJSONReader::ReadDouble() {
  double d;
  switch (PendingState()) {
    // Integers wider than 53 bits are rounded here; 2^53 + 1, for example, gives 2^53.
    case jstInt64: d = static_cast<double>(FPeekedInt64); break;
    case jstNumber: d = NumberValue(); break;
    case jstDoubleQuoted:
      // Quoted text moves into FPeekedString and the state becomes jstBuffered before converting.
      // The quotes are already consumed, so if StrToFloat raises, the token stays pending without
      // being read again.
      FPeekedString.assign(ReadQuotedRaw());
      FPeeked = jstBuffered;
      [[fallthrough]];
    // Quoted numbers go through the thread's format settings, so their decimal separator follows
    // those settings.
    case jstBuffered: d = rtl::StrToFloat(FPeekedString, Settings()); break;
    default: throw EInvalidStateException(jstNumber);
  }
  FPeeked = jstNone;
  FPeekedString.clear();
  return d;
}

std::int64_t XJSONReader::PendingInt64() {
  std::int64_t v;
  switch (PendingState()) {
    case jstInt64: return FPeekedInt64;
    // Example: 1.5e3 is whole and gives 1500; 1.5 is not, and falls through to the exception.
    case jstNumber:
      // Integer text here lies beyond the 64-bit range.
      if (!FPeekedNumberIsInteger && WholeInt64(NumberValue(), v)) return v;
      break;
    case jstDoubleQuoted:
      FPeekedString.assign(ReadQuotedRaw());
      FPeeked = jstBuffered;
      [[fallthrough]];
    case jstBuffered:
      // Strict integer text first, so "123" needs no float round trip. Text such as "1e3" or
      // "12.0" then goes through the float conversion, which may raise and leave the token
      // buffered.
      if (rtl::TryStrToInt64(FPeekedString, v)) return v;
      if (WholeInt64(rtl::StrToFloat(FPeekedString, Settings()), v)) return v;
      break;
    default: break;
  }
  // Anything else, such as true or a non-numeric string, is rejected and stays pending.
  throw EInvalidStateException(jstInt64);
}

std::int64_t XJSONReader::ReadInt64() {
  std::int64_t v = PendingInt64();
  FPeeked = jstNone;
  FPeekedString.clear();
  return v;
}

std::int32_t XJSONReader::ReadInteger() {
  std::int64_t v = PendingInt64();
  // Checked before the token is cleared, so an out-of-range value such as 3000000000 stays pending
  // and ReadInt64 can still take it.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw EInvalidStateException(jstInt64);
  FPeeked = jstNone;
  FPeekedString.clear();
  return static_cast<std::int32_t>(v);
}

// Walks the tokens using the scope stack directly rather than the Read calls, so fFullName and
// fDeferredName do not change. Keywords and numbers were already consumed at peek; strings and
// names still need their text skipped. For [1,{"a":2}] the depth after each token is 1, 1, 2, 2,
// 2, 1, 0.
void XJSONReader::SkipValue() {
  int depth = 0;
  do {
    switch (PendingState()) {
      case jstBeginObject:
        PushScope(jscEmptyObject);
        ++depth;
        break;
      case jstBeginArray:
        PushScope(jscEmptyArray);
        ++depth;
        break;
      case jstEndObject:
      case jstEndArray:
        FStack.Pop();
        --depth;
        break;
      case jstDoubleQuoted:
      case jstDoubleQuotedName: ReadQuotedRaw(); break;
      default: break;
    }
    // Each token seen is consumed, including the one that ends the loop.
    FPeeked = jstNone;
  } while (depth > 0);
}

std::string XJSONReader::ChopName(const std::string& s) {
  // Works on a copy; on failure the error is logged and the copy is returned.
  std::string path = s;
  try {
    ChopJSONPath(path);
  } catch (const std::exception& e) {
    rtl::ClassLog(this)->error("XJSONReader.ChopName", e.what());
  }
  return path;
}

RTL_DESCRIBE(XJSONReader, "x.JSONReader") {}

}  // namespace wisp
