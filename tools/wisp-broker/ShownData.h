#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A record's data as the renderers may show it: the console printer, the
// viewer's JSON, searches and exports all read object dumps, string lists and
// replies through these, so none of them parses or holds more than the
// bounds of Limits.h, whatever a peer sent or a store holds.
namespace wisp::broker {

struct TShownObject {
  enum class TKind {
    Empty,     // no data
    Json,      // parsed: Json holds it
    NotJson,   // Text holds the text (shortened when long)
    TooLarge,  // inflates past MaxShownObject: Text is an excerpt
    TooDeep,   // nested past MaxShownDepth: Text is an excerpt
  };
  TKind Kind = TKind::Empty;
  nlohmann::ordered_json Json;
  std::string Text;
  // What the reader should know about Text: empty for Empty and Json.
  std::string Note() const;
};

// Raises ECompressionError for a damaged zlib stream.
TShownObject ShowObject(const std::vector<uint8_t>& AData);

// The items of a string list's comma text, at most MaxShownItems; More counts
// the ones left out.
struct TShownList {
  std::vector<std::string> Items;
  size_t More = 0;
};
TShownList ShowList(std::string_view ACommaText);

// The text of a "cmd" reply, inflated no further than MaxShownText.
std::string ShowCommandText(const std::vector<uint8_t>& AData);

// The data of a watches or memory reply, when small enough to decode; raises
// std::runtime_error otherwise (decoding multiplies the size many times).
const std::vector<uint8_t>& DecodableReply(const std::vector<uint8_t>& AData);

// The deepest nesting of arrays and objects in a JSON text, strings skipped,
// counted no further than ALimit + 1. Walks the text once, without recursion.
int JsonNesting(std::string_view AText, int ALimit);

}  // namespace wisp::broker
