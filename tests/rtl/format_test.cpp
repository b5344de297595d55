/*
 * Checks number formatting and parsing in the rtl library. FloatToStr's general form is checked on
 * fixed cases and also against correctly rounded 15-digit text for many random doubles.
 * FormatFloat patterns and the printf-like Format directives are checked, including their errors.
 * The strict text-to-number conversions are checked as well, with the decimal separator taken from
 * explicit settings or from TDecimalSeparatorScope.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "rtl/Convert.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"

using namespace rtl;

TEST(FloatToStr, GeneralFormShortestText) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {3, "3"},
      {-3, "-3"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {1532.5, "1532.5"},
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {0.00001, "0.00001"},
      {0.0000099, "9.9E-6"},
      {0.0001, "0.0001"},
      {0.000123, "0.000123"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {-2.5e100, "-2.5E100"},
      {123456789012345678.0, "1.23456789012346E17"},
      {0.1 + 0.2, "0.3"},
  };
  // Up to 15 significant digits with trailing zeros dropped. An exponent is used from 1E15 up and
  // below 0.00001, so 0.00001 stays plain but 9.9E-6 does not. 0.1 + 0.2 writes 0.3 because the
  // rounding is to 15 digits.
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

// The 15 digits come from the shortest round-trip text where that rounds
// the same way; checked against exact rounding over many values, midpoints
// (x.xxxxxxxxxxxxxx5) and 16/17-digit values among them.
TEST(FloatToStr, FifteenDigitsAsExactRoundingGivesThem) {
  // A decimal text as its significant digits and the power of ten of the
  // first one: "-0.0120" and "1.2e-2" both give "12" and -2.
  auto canonical = [](std::string_view t) {
    std::string digits;
    // point is the digit count before the decimal point, and -1 until a point is seen.
    int exp = 0, point = -1;
    size_t e = t.find_first_of("eE");
    if (e != std::string_view::npos) exp = std::stoi(std::string(t.substr(e + 1)));
    // The sign and any other non-digit are skipped, so only magnitudes are compared.
    for (char c : t.substr(0, e)) {
      if (c == '.') point = static_cast<int>(digits.size());
      else if (c >= '0' && c <= '9') digits += c;
    }
    if (point < 0) point = static_cast<int>(digits.size());
    size_t lead = digits.find_first_not_of('0');
    // All zeros, whatever their exponent, give just "0".
    if (lead == std::string::npos) return std::string("0");
    digits = digits.substr(lead);
    digits.erase(digits.find_last_not_of('0') + 1);
    // For "-0.0120": digits "00120", point 1, lead 2, trimmed to "12", power 0 + 1 - 1 - 2 = -2.
    return digits + "@" + std::to_string(exp + point - 1 - static_cast<int>(lead));
  };
  auto exact = [&](double v) {
    char buf[64];
    // Scientific form with 14 decimals gives 15 correctly rounded significant digits to compare
    // against.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    return canonical(std::string_view(buf, res.ptr - buf));
  };
  // A fixed seed keeps the xorshift sequence, and so any failure, the same from run to run.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x;
  };
  std::vector<double> values = {0.1 + 0.2, 1.0 / 3, 2.0 / 3, 123456789012345.65, 5e-324,
                                1.7976931348623157e308, 9.9999999999999995e-5,
                                999999999999999.5, 0.30000000000000004};
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = next();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Random bit patterns reach any finite double, subnormals included; NaN and infinities are
    // skipped.
    if (std::isfinite(d)) values.push_back(d);
    // A second value per round has two decimals and is below 1e15, which tests the cents-like
    // midpoints.
    values.push_back(static_cast<double>(next() % 100000000000000000ull) / 100);
  }
  // ASSERT stops at the first mismatch and prints FloatToStr's text.
  for (double v : values) ASSERT_EQ(canonical(FloatToStr(v)), exact(v)) << FloatToStr(v);
}

TEST(FloatToStr, UsesTheDecimalSeparatorOfTheSettings) {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(1.5, fs), "1,5");
  EXPECT_EQ(FloatToStr(1.5e-7, fs), "1,5E-7");
  {
    // The scope changes the default separator only until its end, as the next check shows.
    TDecimalSeparatorScope scope(',');
    EXPECT_EQ(FloatToStr(0.25), "0,25");
  }
  EXPECT_EQ(FloatToStr(0.25), "0.25");
}

TEST(FormatFloat, Patterns) {
  struct Case {
    const char* pattern;
    double value;
    const char* text;
  } cases[] = {
      {"#.## MB", 100000000.0 / 1048576, "95.37 MB"},
      {"#.## MB", 1024, "1024 MB"},
      {"#.## KB", 1.5, "1.5 KB"},
      {"#.## bytes", 0, "0 bytes"},
      {"#.##", 2.675, "2.68"},
      {"#.##", 0.004, "0"},
      {"#.##", -1.236, "-1.24"},
      {"0.00", 1, "1.00"},
      {"000", 7, "007"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", 999, "999"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.###E-0", 0.00012, "1.2E-4"},
      {"'$'#,##0.00;('$'#,##0.00);'zero'", -5, "($5.00)"},
      {"#,##0;(#,##0);'zero'", 0.2, "zero"},
      {"\"n=\"0", 42, "n=42"},
  };
  // "#" drops digits that are not needed, and with it a point with nothing after it, yet a zero
  // still writes "0". 2.675, stored a hair below, still rounds up to 2.68. A negative section
  // writes no minus sign of its own, and 0.2 rounded to 0 picks the zero section.
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.value), c.text) << c.pattern;
}

TEST(Format, Directives) {
  int x = 0;
  // Precision on %d pads digits, and the minus goes in front of the padding.
  EXPECT_EQ(Format("%d|%5d|%-5d|%.4d|%.4d", 42, 42, 42, 7, -7), "42|   42|42   |0007|-0007");
  EXPECT_EQ(Format("%s and %s", "a", std::string("b")), "a and b");
  EXPECT_EQ(Format("%.3s|%6s|%-3s|", "abcdef", "ab", "x"), "abc|    ab|x  |");
  // %x writes upper case, and a negative int shows as its 32-bit form, a 64-bit value as 16
  // digits.
  EXPECT_EQ(Format("%x %x %.4x", 255, -1, 10), "FF FFFFFFFF 000A");
  EXPECT_EQ(Format("%x", std::int64_t{-1}), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Format("Error($%x)", 0x80004005u), "Error($80004005)");
  EXPECT_EQ(Format("%u", -1), "4294967295");
  // %f without precision gives two decimals, and 2.5 rounds away from zero to 3.
  EXPECT_EQ(Format("%.2f %.2f %f %.0f", 1532.0, 2.675, 1.0, 2.5), "1532.00 2.68 1.00 3");
  EXPECT_EQ(Format("%.2f", std::int64_t{1532}), "1532.00");
  EXPECT_EQ(Format("%n", 1234567.891), "1,234,567.89");
  // 15 significant digits and a signed three-digit exponent.
  EXPECT_EQ(Format("%e", 1234.5), "1.23450000000000E+003");
  EXPECT_EQ(Format("%g", 0.5), "0.5");
  EXPECT_EQ(Format("%d%%", 5), "5%");
  // After an index, a plain %s goes on from the next argument: %1 gives b, %0 gives a, and the
  // next is index 1 again.
  EXPECT_EQ(Format("%1:s %0:s %s", "a", "b"), "b a b");
  // Each * takes its width from the argument before the value.
  EXPECT_EQ(Format("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |");
  EXPECT_EQ(Format("%s", 'q'), "q");
  // A pointer is written as 16 upper-case hex digits.
  std::string p = Format("%p", static_cast<const void*>(&x));
  EXPECT_EQ(p.size(), 16u);
  EXPECT_EQ(p.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(Format("%p", static_cast<const void*>(nullptr)), "0000000000000000");
}

TEST(Format, FloatsFollowTheDecimalSeparator) {
  TDecimalSeparatorScope scope(',');
  EXPECT_EQ(Format("%.2f", 1.5), "1,50");
}

TEST(Format, MismatchesRaiseConvertErrors) {
  EXPECT_THROW(Format("%d", "text"), EConvertError);
  EXPECT_THROW(Format("%s", 5), EConvertError);
  EXPECT_THROW(Format("%d %d", 5), EConvertError);
  EXPECT_THROW(Format("%q", 5), EConvertError);
  // A lone % at the end, a type mismatch, a missing argument and an unknown letter all raise the
  // same error.
  EXPECT_THROW(Format("50%", 5), EConvertError);
  try {
    Format("%d", 1.5);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
  }
}

TEST(Convert, StrictIntegerTexts) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {"42", true, 42},          {" -42 ", true, -42},      {"+7", true, 7},
      {"$FF", true, 255},        {"0x1f", true, 31},        {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", false, 0},  {"", false, 0},            {"-", false, 0},
      {"12a", false, 0},         {"1.0", false, 0},         {"1 2", false, 0},
      {"$", false, 0},
  };
  // Surrounding spaces, a sign, and $ or 0x hex are accepted. Inner spaces, fractions and values
  // outside the int range are refused.
  for (const auto& c : cases) {
    int v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // The lowest int64 parses, while one past the highest throws.
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(StrToIntDef("x", -1), -1);
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
}

TEST(Convert, StrictFloatTexts) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},    {" -0.25", true, -0.25}, {"1e3", true, 1000},
      {"1.5E-7", true, 1.5e-7}, {".5", true, 0.5},    {"5.", true, 5},
      {"1,5", false, 0},     {"", false, 0},          {"e5", false, 0},
      {"1e", false, 0},      {"inf", false, 0},       {"nan", false, 0},
      {"1.5x", false, 0},    {"1,000.5", false, 0},
  };
  // Leading space, a bare point on either side and exponents are read. A comma, a thousands
  // separator, a lone exponent letter, inf and nan are refused.
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  EXPECT_DOUBLE_EQ(StrToFloat("1,5", comma), 1.5);
  // Under comma settings the point is refused, not accepted as well.
  EXPECT_THROW(StrToFloat("1.5", comma), EConvertError);
  // Texts FloatToStr writes read back to the value (up to its 15 digits).
  for (double v : {0.1, 1e20, 1.5e-7, -123.456, 6.02214076e23})
    EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(v)), v);
}

TEST(Convert, IntegerAndBooleanTexts) {
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // A width of 0 still writes at least one digit.
  EXPECT_EQ(IntToHex(0, 0), "0");
  // Each byte becomes two upper-case digits.
  EXPECT_EQ(BytesToHex(std::string("\x00\x7f\xab\xff", 4)), "007FABFF");
  EXPECT_EQ(BytesToHex(""), "");
  EXPECT_EQ(BoolToStr(true), "True");
  // The second argument false writes a digit instead of a word.
  EXPECT_EQ(BoolToStr(false, false), "0");
  // Words are matched ignoring case; "yes" is not one of them.
  EXPECT_TRUE(StrToBool("TRUE"));
  EXPECT_FALSE(StrToBool("0"));
  EXPECT_THROW(StrToBool("yes"), EConvertError);
}
