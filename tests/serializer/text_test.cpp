// The serializer's text forms: escapes, numbers, the indented layout and the
// depth cap of the parser.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "serializer/json.serializer.Text.h"

namespace wisp {
namespace {

// Wraps the string in a JSON value and writes it unindented, giving the quoted form.
std::string Str(const std::string& s, TJsonTextForm form) { return JsonToText(TJSONValue(s), form, false); }

TEST(JsonText, EscapesInBothForms) {
  struct Case {
    std::string in, escaped, plain;
  };
  const Case cases[] = {
      {"a/b", R"("a\/b")", R"("a\/b")"},
      {"\xC3\xA9", R"("\u00E9")", "\"\xC3\xA9\""},
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
      {"\x01", R"("\u0001")", R"("\u0001")"},
      {"\x7F", "\"\x7F\"", "\"\x7F\""},
      {"q\"b\\t\tn\nr\rf\fb\b", R"("q\"b\\t\tn\nr\rf\fb\b")", R"("q\"b\\t\tn\nr\rf\fb\b")"},
      // Malformed UTF-8 becomes U+FFFD; a real U+FFFD stays one.
      {"\xC3(", R"("\uFFFD(")", "\"\xEF\xBF\xBD(\""},
      {"\xEF\xBF\xBD", R"("\uFFFD")", "\"\xEF\xBF\xBD\""},
      {std::string("\0x", 2), R"("\u0000x")", R"("\u0000x")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(c.in, TJsonTextForm::Escaped), c.escaped) << c.in;
    EXPECT_EQ(Str(c.in, TJsonTextForm::Plain), c.plain) << c.in;
    // Whatever was written parses back (malformed input as U+FFFD).
    TJSONValue back;
    ASSERT_EQ(ParseJson(c.escaped, back), TJsonParseResult::Ok) << c.escaped;
    ASSERT_EQ(ParseJson(c.plain, back), TJsonParseResult::Ok) << c.plain;
  }
}

TEST(JsonText, Numbers) {
  struct Case {
    TJSONValue in;
    const char* out;
  };
  // Doubles get a decimal point or an uppercase exponent even when whole, an integer-typed 2
  // prints bare, 64-bit extremes print exactly, and NaN, having no JSON form, becomes null.
  const Case cases[] = {
      {2.0, "2.0"},
      {-2.0, "-2.0"},
      {0.1, "0.1"},
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {123456789012345.0, "123456789012345.0"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {TJSONValue(2), "2"},
      {std::nan(""), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonToText(c.in, TJsonTextForm::Escaped, false), c.out);
}

TEST(JsonText, IndentedLayout) {
  TJSONValue v = TJSONValue::parse(R"({"a":[1,{"b":null}],"e":{},"f":[],"s":"x,{y}:"})");
  // Indentation is four spaces per level with CRLF line ends. An empty object or array stays on
  // one line, and braces, commas and colons inside strings do not affect the layout.
  EXPECT_EQ(JsonToText(v, TJsonTextForm::Plain, true),
            "{\r\n"
            "    \"a\": [\r\n"
            "        1,\r\n"
            "        {\r\n"
            "            \"b\": null\r\n"
            "        }\r\n"
            "    ],\r\n"
            "    \"e\": {},\r\n"
            "    \"f\": [],\r\n"
            "    \"s\": \"x,{y}:\"\r\n"
            "}");
  EXPECT_EQ(JsonToText(v, TJsonTextForm::Plain, false), R"({"a":[1,{"b":null}],"e":{},"f":[],"s":"x,{y}:"})");
}

TEST(JsonText, ParsingIsCappedInDepth) {
  TJSONValue v;
  // Exactly MaxJsonDepth levels parse, and one more gives TooDeep.
  const std::string ok = std::string(MaxJsonDepth, '[') + std::string(MaxJsonDepth, ']');
  EXPECT_EQ(ParseJson(ok, v), TJsonParseResult::Ok);
  const std::string deep = std::string(MaxJsonDepth + 1, '[') + std::string(MaxJsonDepth + 1, ']');
  EXPECT_EQ(ParseJson(deep, v), TJsonParseResult::TooDeep);
  // Unbalanced and endless input is refused before any parsing.
  EXPECT_EQ(ParseJson(std::string(1'000'000, '{'), v), TJsonParseResult::TooDeep);
  // Brackets inside strings do not count.
  EXPECT_EQ(ParseJson("\"" + std::string(2000, '[') + "\\\"\"", v), TJsonParseResult::Ok);
  // Truncated input is NotJson, and v is left null after the failure.
  EXPECT_EQ(ParseJson("{\"a\":", v), TJsonParseResult::NotJson);
  EXPECT_TRUE(v.is_null());
}

}  // namespace
}  // namespace wisp
