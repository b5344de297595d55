/*
 * Bounds how much of a record's data the renderers take in. Object dumps are inflated only up to
 * MaxShownObject and checked for nesting before any JSON parse. String lists stop at MaxShownItems
 * items, command replies are inflated no further than MaxShownText, and reply data over
 * MaxDecodedReply is refused. ShowObject runs the cheap checks (ZDecompressPrefix, then
 * JsonNesting) first, so the parser only ever sees text that passed both; the TKind it sets then
 * picks the Note shown above Text.
 */
#include "tools/wisp-broker/ShownData.h"

#include <algorithm>
#include <stdexcept>

#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "rtl/StringList.h"
#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/TextDump.h"

namespace wisp::broker {

// Empty and Json fall to the default and give an empty note. The MiB figure comes from integer
// division, so it is rounded down.
std::string TShownObject::Note() const {
  switch (Kind) {
    case TKind::NotJson:
      return "object dump is no valid JSON; as received:";
    case TKind::TooLarge:
      return "object dump of more than " + std::to_string(MaxShownObject / MiB) +
             " MiB once decompressed: not shown; it begins:";
    case TKind::TooDeep:
      return "object dump nested deeper than " + std::to_string(MaxShownDepth) +
             " levels: not shown; it begins:";
    default:
      return std::string();
  }
}

// Only brackets outside strings count. Inside a string a backslash skips the next character, so \"
// does not end it. Example: {"a":[1,"]"]} gives 2: '{' makes depth 1, '[' makes 2, the "]" inside
// the string is ignored, then ']' and '}' go back to 0. A closer at depth 0 is ignored, so depth
// never goes below 0.
int JsonNesting(std::string_view AText, int ALimit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // Stopping here keeps the walk over a very deep text short; the result is then ALimit + 1.
      if (deepest > ALimit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

TShownObject ShowObject(const std::vector<uint8_t>& AData) {
  TShownObject shown;
  if (AData.empty()) return shown;
  bool complete = false;
  // complete stays false when the stream inflates past MaxShownObject; bytes then holds only its
  // first part.
  const std::vector<uint8_t> bytes = ZDecompressPrefix(AData, MaxShownObject, complete);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // When the text is incomplete, the || skips JsonNesting, so a text that is both too large and
  // too deep is reported as TooLarge. The nesting test comes before the parse so the parser never
  // meets a text nested past MaxShownDepth.
  if (!complete || JsonNesting(text, MaxShownDepth) > MaxShownDepth) {
    shown.Kind = complete ? TShownObject::TKind::TooDeep : TShownObject::TKind::TooLarge;
    shown.Text = Shortened(text, ExcerptBytes);
    return shown;
  }
  // With exceptions off, nlohmann returns a discarded value for invalid JSON instead of throwing.
  shown.Json = nlohmann::ordered_json::parse(text, nullptr, false);
  if (shown.Json.is_discarded()) {
    // Resets Json to null so callers never see the discarded marker.
    shown.Json = nullptr;
    shown.Kind = TShownObject::TKind::NotJson;
    shown.Text = Shortened(text, MaxShownText);
  } else {
    shown.Kind = TShownObject::TKind::Json;
  }
  return shown;
}

TShownList ShowList(std::string_view ACommaText) {
  TShownList shown;
  // Items are split at commas, and double quotes group text that holds commas. The callback
  // returns true so the whole list is walked and More counts every item past the limit.
  rtl::SplitDelimited(ACommaText, ',', '"', false, [&](std::string&& AItem) {
    if (shown.Items.size() < MaxShownItems) {
      shown.Items.push_back(Shortened(AItem, MaxShownText));
    } else {
      ++shown.More;
    }
    return true;
  });
  return shown;
}

std::string ShowCommandText(const std::vector<uint8_t>& AData) {
  bool complete = false;
  const std::vector<uint8_t> text = ZDecompressPrefix(AData, MaxShownText, complete);
  std::string shown(text.begin(), text.end());
  // A reply cut at MaxShownText gets this note appended, so the shown text can run a little past
  // the limit.
  if (!complete) shown += "... (longer than " + std::to_string(MaxShownText) + " bytes)";
  return shown;
}

const std::vector<uint8_t>& DecodableReply(const std::vector<uint8_t>& AData) {
  // Only the size is checked; the same vector is returned by reference, so it must outlive the
  // caller's use.
  if (AData.size() > MaxDecodedReply)
    throw std::runtime_error("a reply of " + std::to_string(AData.size()) +
                             " bytes is not decoded (the limit is " +
                             std::to_string(MaxDecodedReply) + ")");
  return AData;
}

}  // namespace wisp::broker
