/*
 * Checks the XJSON pull reader against text it must accept or refuse: the root shape, misplaced
 * tokens, lenient literals and whitespace, the number grammar and its conversions, string escapes,
 * nesting depth, skipping, and the dotted path of open objects. Most tests build a TReading over a
 * literal and step through it in token order with ReadBeginArray or ReadBeginObject, the typed
 * Read calls and the ReadEnd calls. Reformat and Raised from the test kit cover whole-text cases.
 * A wrong typed read is expected to throw and leave the token pending, so a later read of the
 * right kind still sees it.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rtl/Exception.h"
#include "tests/xjson/XJsonKit.h"

namespace wisp::test {
namespace {

using R = XJSONReader;

// A reader over its own copy of the text.
struct TReading {
  // The stream is declared before the reader, so it is constructed first and exists when r is
  // built over it; swapping the two field declarations would hand r a stream that is not yet
  // constructed.
  explicit TReading(const std::string& text) : stream(text), r(stream) {}
  rtl::TMemoryStream stream;
  R r;
};

TEST(XJSONReader, RootMustBeAnObjectOrAnArray) {
  // Peek is the first look at the input, so each of these roots that is not a container, including
  // empty and blank text, must be refused there.
  for (const char* text : {"", "   ", "\"a\"", "1", "-1", "true", "null", "x"})
    EXPECT_EQ(Raised<R::EObjectOrArrayExpected>([&] { TReading(text).r.Peek(); }),
              "Object or array expected as top-level value")
        << "[" << text << "]";
}

// Each text is run through Reformat and must raise an rtl::Exception with the given message; the
// cases separate a missing value, a separator in the wrong place, input that ends early, and a
// second root after the first.
TEST(XJSONReader, MisplacedTokens) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[1,]", "Value expected but invalid character found"},
      {"[,1]", "Value expected but invalid character found"},
      {"{\"a\":1,}", "Name expected"},
      {"{,}", "Name expected"},
      {"{\"a\" 1}", "Colon expected"},
      {"[1 2]", "Unterminated array"},
      {"[1/2]", "Unterminated array"},  // "/" ends the number, then is refused
      {"[1", "End of JSON input reached."},
      {"[1.5", "End of JSON input reached."},
      {"[\"a\"", "Unterminated array"},
      // A text or name that the input ends in is cut off, not complete.
      {"[\"a\\\"", "End of JSON input reached."},
      {"{\"a", "End of JSON input reached."},
      {"{\"a\":\"b", "End of JSON input reached."},
      {"{\"a\":1 \"b\":2}", "Unterminated object"},
      {"{\"a\":1}{}", "Multiple root values not allowed"},
      {"[] x", "Multiple root values not allowed"},
      {"[tru", "End of JSON input reached."},
      {"[truex]", "Value expected but invalid character found"},
      {"[nul]", "Value expected but invalid character found"},
      {"[@]", "Value expected but invalid character found"},
      {"[", "Value expected but invalid character found"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Raised<rtl::Exception>([&] { Reformat(c.text); }), c.message) << c.text;
}

// Form feed counts as whitespace, the literals are accepted in the mixed cases shown and written
// back in lower case, and whitespace inside a string is kept.
TEST(XJSONReader, LenientAndWhitespaceForms) {
  struct Case {
    std::string text, compact;
  } cases[] = {
      {"{}", "{}"},
      {"[]", "[]"},
      {"{ }", "{}"},
      {"[ ]", "[]"},
      {" \t\r\n\f[ 1 , TRUE,False , NULL ] \r\n ", "[1,true,false,null]"},
      {"{\"a\":[true]}\n\n", R"({"a":[true]})"},
      {"[\"  lead\"]", R"(["  lead"])"},
      {"{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    true\r\n  ],\r\n  \"c\": {}\r\n}",
       R"({"a":1,"b":[true],"c":{}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(Reformat(c.text), c.compact) << c.text;
}

TEST(XJSONReader, NumberForms) {
  // digits254 is 254 digits long; the cases show that this length is read as a number and one more
  // digit is refused.
  const std::string digits254 = "1" + std::string(253, '0');
  struct Case {
    std::string text;
    bool isInt64;
    const char* readString;  // nullptr: the number is refused
  } cases[] = {
      {"0", true, "0"},
      {"-0", true, "0"},
      {"12", true, "12"},
      {"0.5", false, "0.5"},
      {"-1.5e3", false, "-1.5e3"},
      {"2E+2", false, "2E+2"},
      {"2e-2", false, "2e-2"},
      {"9223372036854775807", true, "9223372036854775807"},
      {"-9223372036854775808", true, "-9223372036854775808"},
      {"9223372036854775808", false, "9223372036854775808"},
      {"-9223372036854775809", false, "-9223372036854775809"},
      {digits254, false, digits254.c_str()},
      {digits254 + "0", false, nullptr},
      {"012", false, nullptr},
      {"-012", false, nullptr},
      {"1.", false, nullptr},
      {"1.e5", false, nullptr},
      {".5", false, nullptr},
      {"1e", false, nullptr},
      {"1e+", false, nullptr},
      {"-", false, nullptr},
      {"+1", false, nullptr},
      {"--1", false, nullptr},
      {"1x", false, nullptr},
      {"1e5.5", false, nullptr},
  };
  for (const Case& c : cases) {
    // Each number is wrapped in an array so the root rule holds; a refused number surfaces at Peek
    // as EExpectedValue.
    TReading t("[" + c.text + "]");
    t.r.ReadBeginArray();
    if (!c.readString) {
      EXPECT_THROW(t.r.Peek(), R::EExpectedValue) << c.text;
      continue;
    }
    EXPECT_EQ(t.r.Peek(), jstoNumber) << c.text;
    // IsInt64 is true only for integer forms that fit in 64 bits, so 9223372036854775808, one past
    // the maximum, is false.
    EXPECT_EQ(t.r.IsInt64(), c.isInt64) << c.text;
    // ReadString gives back the number's source text unchanged, except that -0 reads back as 0.
    EXPECT_EQ(t.r.ReadString(), c.readString) << c.text;
    t.r.ReadEndArray();
    EXPECT_TRUE(t.r.Eof());
  }
}

// Each successful read consumes one element; a refused read throws and leaves that element
// pending, which is why each refusal is followed by another read of the same element. For example,
// 9223372036854775808 does not fit ReadInt64 and is then taken by ReadDouble.
TEST(XJSONReader, NumberConversions) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  TReading t(R"([9223372036854775807, -9223372036854775808, 9223372036854775808,
                 -9223372036854775809, 2147483648, 3.0, 3.5, 1e3, 1.5, 42, "17", "2.5", "x",
                 -2147483648, 1e400])");
  R& r = t.r;
  // The refusal message shared by every wrong numeric read in this test.
  const std::string state11 = "Invalid Json parser state. Expected state: 11 ";
  r.ReadBeginArray();
  EXPECT_EQ(r.ReadInt64(), kMax);
  EXPECT_EQ(r.ReadInt64(), kMin);
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadInt64(); }), state11);
  EXPECT_DOUBLE_EQ(r.ReadDouble(), 9223372036854775808.0);
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadInt64(); }), state11);
  EXPECT_EQ(r.ReadString(), "-9223372036854775809");
  // 2147483648 is one past the int32 maximum of 2147483647, so ReadInteger refuses it while
  // ReadInt64 on the next line takes it.
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadInteger(); }), state11);
  EXPECT_EQ(r.ReadInt64(), 2147483648);
  // 3.0 has a fraction part but a whole value and is accepted as the integer 3, while 3.5 on the
  // next lines is refused by both integer reads.
  EXPECT_EQ(r.ReadInt64(), 3);
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadInt64(); }), state11);
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadInteger(); }), state11);
  EXPECT_DOUBLE_EQ(r.ReadDouble(), 3.5);
  // 1e3 is accepted as an integer because its value, 1000, is whole.
  EXPECT_EQ(r.ReadInteger(), 1000);
  EXPECT_DOUBLE_EQ(r.ReadDouble(), 1.5);
  EXPECT_DOUBLE_EQ(r.ReadDouble(), 42.0);
  // A quoted number is converted too, so "17" reads as 17.
  EXPECT_EQ(r.ReadInteger(), 17);
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadInt64(); }), state11);
  EXPECT_DOUBLE_EQ(r.ReadDouble(), 2.5);  // still pending after the refusal
  // A text that is not a number fails conversion with EConvertError rather than a state error, and
  // like the state errors it leaves "x" to be read as a string.
  EXPECT_THROW(r.ReadDouble(), rtl::EConvertError);
  EXPECT_EQ(r.ReadString(), "x");
  EXPECT_EQ(r.ReadInteger(), std::numeric_limits<std::int32_t>::min());
  // 1e400 overflows a double and is refused; SkipValue then moves past it so the array can close.
  EXPECT_THROW(r.ReadDouble(), rtl::EConvertError);
  r.SkipValue();
  r.ReadEndArray();
}

// Doubles come out as the nearest value whichever way they are computed:
// random texts of up to 20 digits, and texts a hair beside the midpoint
// between two neighbouring doubles (the hard case for quick conversions).
TEST(XJSONReader, DoublesAreCorrectlyRounded) {
  // The fixed seed gives the same texts on every run, so a failure can be reproduced.
  std::mt19937_64 random(12345);
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; ++i) {
    // Up to 17 digits plus up to 3 more, then cut to a random length of at least one digit.
    std::string digits = std::to_string(random() % 100000000000000000ull);
    digits += std::to_string(random() % 1000);
    digits.resize(1 + random() % digits.size());
    // point places the decimal point: 0 puts a 0 before it, as in 0.123, and a point equal to the
    // length means there is no fraction part.
    size_t point = random() % (digits.size() + 1);
    std::string text = (random() % 2 ? "-" : "") + digits.substr(0, point);
    if (point == 0) text += "0";
    if (point < digits.size()) text += "." + digits.substr(point);
    // The optional exponent ranges from -30 to 30.
    if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    // Texts such as 012 or -05.3 are skipped; a 0 followed by '.' as in 0.5 is kept.
    if (text.size() > 1 && text[text.find_first_not_of('-')] == '0' &&
        text.find_first_not_of('-') + 1 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[text.find_first_not_of('-') + 1])))
      continue;  // a leading zero the grammar refuses
    texts.push_back(text);
  }
  for (int i = 0; i < 20000; ++i) {
    // A random 53-bit integer scaled down by up to 79 powers of two gives d; mid lies halfway
    // between d and the next double up, and mid is computed in long double.
    double d = std::ldexp(static_cast<double>(random() >> 11), -(static_cast<int>(random() % 80)));
    long double mid = (static_cast<long double>(d) + std::nextafter(d, 2 * d + 1)) / 2;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.18Le", mid);  // 19 digits: just beside the midpoint
    texts.push_back(buf);
  }
  // The texts go into one array; the comma after the last text is overwritten with the closing
  // bracket, which works because the second loop always adds 20000 texts.
  std::string json = "[";
  for (const std::string& t : texts) json += t + ",";
  json.back() = ']';
  TReading t(json);
  t.r.ReadBeginArray();
  for (const std::string& text : texts) {
    double expected;
    // std::from_chars rounds to the nearest double, so it gives the exact value the reader must
    // match.
    std::from_chars(text.data(), text.data() + text.size(), expected);
    // ASSERT stops at the first mismatch, so one rounding fault does not produce thousands of
    // failures.
    ASSERT_EQ(t.r.ReadDouble(), expected) << text;
  }
  t.r.ReadEndArray();
}

// Values too small for a double read as the correctly rounded value, 0 of
// their sign, also through the quoted (buffered) path; subnormals stay
// exact and a value too large stays refused.
TEST(XJSONReader, UnderflowReadsAsZeroOverflowIsRefused) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2.4703282292062327e-324", 0.0},  // below half the smallest subnormal
      {"2.4703282292062328e-324", 4.9406564584124654e-324},  // above it
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"123456789e-999999", 0.0},
  };
  for (const auto& c : cases) {
    // Each case is read both bare and quoted, so the conversion of quoted text is held to the same
    // rounding.
    for (const std::string& json : {"[" + std::string(c.text) + "]", "[\"" + std::string(c.text) + "\"]"}) {
      TReading t(json);
      t.r.ReadBeginArray();
      // d starts at -1, which matches none of the expected values, so a result that was never
      // assigned fails.
      double d = -1;
      ASSERT_NO_THROW(d = t.r.ReadDouble()) << json;
      EXPECT_EQ(d, c.value) << json;
      // The sign is checked separately because -0.0 and 0.0 compare equal.
      EXPECT_EQ(std::signbit(d), std::signbit(c.value)) << json;
    }
  }
  // 1.8e308 is above the largest double, so it overflows just as 1e400 does.
  for (const char* json : {"[1e400]", "[-1e400]", "[\"1e400\"]", "[1.8e308]"}) {
    TReading t(json);
    t.r.ReadBeginArray();
    EXPECT_THROW(t.r.ReadDouble(), rtl::EConvertError) << json;
  }
}

// Each refused read throws EInvalidStateException and leaves the name or value in place, as the
// next successful read of the same token shows.
TEST(XJSONReader, WrongReadKeepsTheTokenPending) {
  TReading t(R"({"a":"text","b":true,"c":null})");
  R& r = t.r;
  r.ReadBeginObject();
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadString(); }),
            "Invalid Json parser state. Expected state: 8 ");
  // PeekName looks at the pending name without consuming it, so ReadName still returns it.
  EXPECT_EQ(r.PeekName(), "a");
  EXPECT_EQ(r.ReadName(), "a");
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadBoolean(); }),
            "Invalid Json parser state. Expected state: 5 ");
  EXPECT_EQ(r.ReadString(), "text");
  EXPECT_TRUE(r.HasNext());
  r.ReadName();
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadNull(); }),
            "Invalid Json parser state. Expected state: 7 ");
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadDouble(); }),
            "Invalid Json parser state. Expected state: 12 ");
  EXPECT_TRUE(r.ReadBoolean());
  r.ReadName();
  EXPECT_TRUE(r.IsNull());
  r.ReadNull();
  // After the last member HasNext is false; ReadEndArray is refused inside an object, and
  // ReadEndObject closes it.
  EXPECT_FALSE(r.HasNext());
  EXPECT_EQ(Raised<R::EInvalidStateException>([&] { r.ReadEndArray(); }),
            "Invalid Json parser state. Expected state: 4 ");
  r.ReadEndObject();
  EXPECT_TRUE(r.Eof());
  EXPECT_TRUE(r.HasNext());  // at the end of the input too
}

TEST(XJSONReader, StringsAndTheirEscapes) {
  struct Case {
    std::string json, text;
  } cases[] = {
      {R"(a\u0022b)", "a\"b"},
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
      {R"(caf\u00e9 caf\u00E9)", "caf\xC3\xA9 caf\xC3\xA9"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
      {R"(\uD83Dx)", "\xEF\xBF\xBDx"},
      {R"(\uDE00\uD83D)", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"(\u0000)", std::string("\0", 1)},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\x01", "\x01"},
  };
  for (const Case& c : cases) {
    TReading t("[\"" + c.json + "\"]");
    t.r.ReadBeginArray();
    EXPECT_EQ(t.r.ReadString(), c.text) << c.json;
    t.r.ReadEndArray();
    EXPECT_TRUE(t.r.Eof()) << c.json;
  }
  struct Bad {
    std::string json, message;
  } bad[] = {
      {R"(ab\)", "Unexpected end of string"},
      {R"(ab\x)", "Invalid code at position 3"},
      {R"(\u12G4)", "Invalid code at position 1"},
      {R"(x\u12)", "Invalid code at position 2"},
  };
  // The position is the index of the character after the backslash: in ab\x it is 3, the x.
  for (const Bad& b : bad)
    EXPECT_EQ(Raised<rtl::EConvertError>([&] { UnescapeJSONText(b.json); }), b.message) << b.json;
  // Names are returned still escaped and are also kept in fDeferredName, while string values are
  // unescaped, so "x\\" reads as x followed by one backslash.
  TReading t(R"({"\u0041":"x\\"})");
  t.r.ReadBeginObject();
  EXPECT_EQ(t.r.ReadName(), R"(\u0041)");  // names come raw
  EXPECT_EQ(t.r.fDeferredName, R"(\u0041)");
  EXPECT_EQ(t.r.ReadString(), "x\\");
}

TEST(XJSONReader, AStringWithoutItsClosingQuoteIsCutOffNotAValue) {
  TReading t("[\"abc");
  t.r.ReadBeginArray();
  // A string cut off by the end of the input raises EEndOfInputReached instead of yielding the
  // text read so far.
  EXPECT_THROW(t.r.ReadString(), XJSONStreamReader::EEndOfInputReached);
}

// The writer must escape a name and a string that hold quotes, backslashes, a tab, multi-byte
// UTF-8, a control byte and a zero byte, and the reader must give both back unchanged; the name
// needs UnescapeJSONText because names come raw.
TEST(XJSONReader, EscapesRoundTripThroughTheWriter) {
  // The explicit length of 25 keeps the embedded zero byte and the ! after it.
  const std::string text = std::string("q\" b\\ t\t e\xC3\xA9 s\xF0\x9F\x98\x80 c\x01 z\0!", 25);
  rtl::TMemoryStream stream;
  {
    // The block ends the writer's life before the stream is rewound and read.
    XJSONWriter w(stream);
    w.WriteBeginObject().WriteName(text).WriteString(text).WriteEndObject();
  }
  stream.SetPosition(0);
  R r(stream);
  r.ReadBeginObject();
  EXPECT_EQ(UnescapeJSONText(r.ReadName()), text);
  EXPECT_EQ(r.ReadString(), text);
  r.ReadEndObject();
  EXPECT_TRUE(r.Eof());
}

// 255 nested arrays is the most accepted; a 256th raises ETooManyDepthLevels, from SkipValue as
// well. 100000 unclosed brackets stop at the limit rather than running to the end of the input.
TEST(XJSONReader, DepthLimitOf255NestedContainers) {
  EXPECT_EQ(Reformat(std::string(255, '[') + std::string(255, ']')),
            std::string(255, '[') + std::string(255, ']'));
  const std::string deep = std::string(256, '[') + std::string(256, ']');
  EXPECT_EQ(Raised<R::ETooManyDepthLevels>([&] { Reformat(deep); }),
            "Maximum level of nested structured reached.");
  TReading t(deep);
  EXPECT_THROW(t.r.SkipValue(), R::ETooManyDepthLevels);
  EXPECT_THROW(Reformat(std::string(100000, '[')), R::ETooManyDepthLevels);
}

TEST(XJSONReader, SkipValue) {
  // The "}" inside a string must not count as closing an object while skipping.
  TReading t(R"({"a":{"x":[1,{"y":"}"}],"z":null},"b":2})");
  R& r = t.r;
  r.ReadBeginObject();
  r.SkipValue();  // the name only
  EXPECT_EQ(r.Peek(), jstoBeginObject);
  r.SkipValue();  // the whole value
  EXPECT_EQ(r.ReadName(), "b");
  EXPECT_EQ(r.ReadInteger(), 2);
  r.ReadEndObject();
  EXPECT_TRUE(r.Eof());
}

// fFullName starts as root and gains a segment for each object opened under a name, losing it
// again when that object closes; ChopName drops the last segment but leaves root as it is.
TEST(XJSONReader, KeepsTheDottedPathOfTheOpenObject) {
  TReading t(R"({"A":{"B":{}},"L":[{}]})");
  R& r = t.r;
  r.ReadBeginObject();
  EXPECT_EQ(r.fFullName, "root");
  r.ReadName();
  r.ReadBeginObject();
  EXPECT_EQ(r.fFullName, "root.A");
  r.ReadName();
  r.ReadBeginObject();
  EXPECT_EQ(r.fFullName, "root.A.B");
  r.ReadEndObject();
  EXPECT_EQ(r.fFullName, "root.A");
  EXPECT_EQ(r.fDeferredName, "");
  r.ReadEndObject();
  EXPECT_EQ(r.fFullName, "root");
  r.ReadName();
  r.ReadBeginArray();
  // Inside the array the test sets fObjName itself and clears fDeferredName, so the object opened
  // next takes L.Item0 as its segment.
  r.fObjName = "L.Item0";
  r.fDeferredName.clear();
  r.ReadBeginObject();
  EXPECT_EQ(r.fFullName, "root.L.Item0");
  EXPECT_EQ(r.ChopName(r.fFullName), "root.L");
  EXPECT_EQ(r.ChopName("root.L"), "root");
  EXPECT_EQ(r.ChopName("root"), "root");
}

}  // namespace
}  // namespace wisp::test
