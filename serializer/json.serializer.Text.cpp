/*
 * Writes a TJSONValue tree as text and parses text back into a tree. JsonToText hands the tree to
 * TWriter, which recurses through objects and arrays and sends every string and member name
 * through AppendJsonString and every float through JsonFloatText. ParseJson first scans the
 * brackets to bound nesting at MaxJsonDepth, then lets nlohmann/json parse with a callback that
 * drops any repeated member name.
 */
#include "serializer/json.serializer.Text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/Text.h"

namespace wisp {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendU(std::string& out, unsigned unit) {
  const char esc[] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15],
                      kHex[(unit >> 4) & 15], kHex[unit & 15]};
  out.append(esc, sizeof esc);
}

// The escapes both forms share; false for a character written some other way.
bool AppendShortEscape(std::string& out, char c) {
  switch (c) {
    case '"': out += "\\\""; return true;
    case '\\': out += "\\\\"; return true;
    case '/': out += "\\/"; return true;
    case '\b': out += "\\b"; return true;
    case '\t': out += "\\t"; return true;
    case '\n': out += "\\n"; return true;
    case '\f': out += "\\f"; return true;
    case '\r': out += "\\r"; return true;
    default: return false;
  }
}

// Bytes from 0x80 up also end a plain run, so every multi-byte UTF-8 sequence goes through the
// decoding branch; 0x7F counts as plain.
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == '/' || c >= 0x80; }

template <class T>
void AppendInteger(std::string& out, T value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

class TWriter {
 public:
  TWriter(std::string& out, TJsonTextForm form, bool indent) : out_(out), form_(form), indent_(indent) {}

  void Write(const TJSONValue& v, int depth) {
    switch (v.type()) {
      case TJSONValue::value_t::object: {
        const auto& members = v.get_ref<const TJSONValue::object_t&>();
        // An empty container is written as {} or [] with no break, even when indenting.
        if (members.empty()) {
          out_ += "{}";
          return;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [name, value] : members) {
          if (!first) out_ += ',';
          first = false;
          // Each member starts on its own line one level deeper, and the closing bracket returns
          // to this level, so {"a":1} indented becomes {, CR LF, four blanks, "a": 1, CR LF, }.
          Break(depth + 1);
          AppendJsonString(out_, name, form_);
          out_ += indent_ ? ": " : ":";
          Write(value, depth + 1);
        }
        Break(depth);
        out_ += '}';
        return;
      }
      case TJSONValue::value_t::array: {
        const auto& items = v.get_ref<const TJSONValue::array_t&>();
        if (items.empty()) {
          out_ += "[]";
          return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& item : items) {
          if (!first) out_ += ',';
          first = false;
          Break(depth + 1);
          Write(item, depth + 1);
        }
        Break(depth);
        out_ += ']';
        return;
      }
      case TJSONValue::value_t::string:
        AppendJsonString(out_, v.get_ref<const std::string&>(), form_);
        return;
      case TJSONValue::value_t::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        return;
      case TJSONValue::value_t::number_integer:
        AppendInteger(out_, v.get<std::int64_t>());
        return;
      case TJSONValue::value_t::number_unsigned:
        AppendInteger(out_, v.get<std::uint64_t>());
        return;
      case TJSONValue::value_t::number_float: {
        const double d = v.get<double>();
        if (std::isfinite(d)) out_ += JsonFloatText(d);
        else out_ += "null";
        return;
      }
      default:
        out_ += "null";
        return;
    }
  }

 private:
  // Does nothing for compact text; otherwise writes CR LF and four blanks per level.
  void Break(int depth) {
    if (!indent_) return;
    out_ += "\r\n";
    out_.append(static_cast<std::size_t>(depth) * 4, ' ');
  }

  std::string& out_;
  TJsonTextForm form_;
  bool indent_;
};

}  // namespace

void AppendJsonString(std::string& out, std::string_view text, TJsonTextForm form) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of plain ASCII go out in one piece.
    std::size_t start = i;
    while (i < text.size() && !NeedsEscape(static_cast<unsigned char>(text[i]))) ++i;
    out.append(text.data() + start, i - start);
    if (i >= text.size()) break;
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (!AppendShortEscape(out, c)) AppendU(out, static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    const std::size_t seqStart = i;
    // DecodeUTF8 advances i past the sequence it read, so i - seqStart is that sequence's length
    // in bytes.
    const char32_t cp = rtl::DecodeUTF8(text, i);
    if (form == TJsonTextForm::Plain) {
      // A U+FFFD that did not come from the three bytes EF BF BD stands for a malformed sequence
      // and is replaced; any other sequence, a genuine U+FFFD included, is copied unchanged.
      if (cp == 0xFFFD && !(i - seqStart == 3 && text.compare(seqStart, 3, "\xEF\xBF\xBD") == 0))
        out += "\xEF\xBF\xBD";
      else
        out.append(text.data() + seqStart, i - seqStart);
    } else if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      AppendU(out, 0xD800 + static_cast<unsigned>(v >> 10));
      AppendU(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
    } else {
      AppendU(out, static_cast<unsigned>(cp));
    }
  }
  out += '"';
}

std::string JsonFloatText(double value) {
  static const rtl::TFormatSettings invariant = rtl::TFormatSettings::Invariant();
  std::string text = rtl::FloatToStr(value, invariant);
  // Counts the characters after an optional minus. "2" and "-3" are all digits and get ".0"; "2.5"
  // and "1E20" contain another character and stay as they are.
  const std::size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
  if (text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) == std::string::npos && digits > 0)
    text += ".0";
  return text;
}

std::string JsonToText(const TJSONValue& value, TJsonTextForm form, bool indent) {
  std::string out;
  TWriter(out, form, indent).Write(value, 0);
  return out;
}

TJsonParseResult ParseJson(std::string_view text, TJSONValue& value) {
  // The nesting is counted before parsing, so that no input, however deep,
  // reaches a recursive walk.
  int depth = 0;
  bool inString = false;
  // String contents are skipped, so brackets inside quotes are not counted, and a backslash skips
  // the character after it, so an escaped quote does not end the string. Closing brackets only
  // lower the count; unbalanced text is left for the parser to refuse.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > MaxJsonDepth) return TJsonParseResult::TooDeep;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  // A name met twice in one object keeps its first member, as a lookup by
  // name finds the first: the later member is dropped while parsing (the
  // document model alone would keep the last value).
  std::vector<std::unordered_set<std::string>> names;  // of the open objects
  // names is indexed by nesting level, and open is the number of objects open now. Each level's
  // set is reused and cleared when a new object starts at that level.
  std::size_t open = 0;
  auto firstWins = [&](int, TJSONValue::parse_event_t event, TJSONValue& parsed) {
    switch (event) {
      case TJSONValue::parse_event_t::object_start:
        if (open == names.size()) names.emplace_back();
        names[open++].clear();
        return true;
      case TJSONValue::parse_event_t::object_end:
        --open;
        return true;
      case TJSONValue::parse_event_t::key:
        // Returning false for a key event makes nlohmann/json drop that member, so in
        // {"a":1,"a":2} the second "a" is skipped and a stays 1.
        return names[open - 1].insert(parsed.get_ref<const std::string&>()).second;
      default:
        return true;
    }
  };
  // With exceptions turned off by the false argument, a parse error yields a discarded value.
  value = TJSONValue::parse(text.begin(), text.end(), firstWins, false);
  if (value.is_discarded()) {
    value = nullptr;
    return TJsonParseResult::NotJson;
  }
  return TJsonParseResult::Ok;
}

}  // namespace wisp
