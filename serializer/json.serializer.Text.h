#pragma once

// The JSON document the serializer builds and reads, and its text forms.
// nlohmann/json holds the tree; the text is written here, because the
// serializer's forms are fixed to the byte: "\/" for the slash, upper-case
// "\u" hex, "2.0" for a whole float, CR LF and four blanks when indented.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wisp {

// A JSON value; objects keep their members in the order they were added.
using TJSONValue = nlohmann::ordered_json;

enum class TJsonTextForm {
  // Every character outside ASCII, and every control character, as \uXXXX.
  Escaped,
  // Text outside ASCII written as it is (UTF-8); control characters still
  // escaped, so that any reader accepts the text.
  Plain
};

// The text of a value: compact, or laid out with CR LF and four blanks per
// level when indent is true. A NaN or infinite float has no JSON form and is
// written as null (the serializer never puts one into a tree).
std::string JsonToText(const TJSONValue& value, TJsonTextForm form, bool indent);

// Appends the quoted, escaped form of a UTF-8 string; malformed UTF-8 is
// written as U+FFFD.
void AppendJsonString(std::string& out, std::string_view text, TJsonTextForm form);

// The number form of a float: general format, up to 15 significant digits,
// "." and "E"; plain digit text gets ".0" (2 -> "2.0", 1E20 stays).
std::string JsonFloatText(double value);

// Deeper nesting than this is refused by ParseJson.
inline constexpr int MaxJsonDepth = 512;

enum class TJsonParseResult { Ok, NotJson, TooDeep };

// Parses text into value. Text that is not JSON gives NotJson; text nested
// deeper than MaxJsonDepth gives TooDeep without being parsed.
TJsonParseResult ParseJson(std::string_view text, TJSONValue& value);

}  // namespace wisp
