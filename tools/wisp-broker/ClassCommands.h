#pragma once

// The console's class commands and the client's replies to them. The log
// client answers the reserved text commands "wisp:..." itself; the broker
// only spells them and reads the class lists in the replies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wisp::broker {

// True for "classes", "class", "save" and "reload" (lower case).
bool IsClassVerb(std::string_view AVerb);

// The reserved text command of a class verb with its arguments, or the
// complaint about them in AError.
std::optional<std::string> ClassCommandText(std::string_view AVerb, std::string_view AArgs,
                                            std::string& AError);

// The console help lines of the class verbs.
std::string ClassCommandHelpText();

// One class of a reply: its switch, its own threshold ("" for none), its
// message count and its name.
struct TClassRow {
  bool On = true;
  std::string Level;
  uint64_t Count = 0;
  std::string Name;
};

// A reply that lists classes ("wisp:classes N default=L" with every class,
// or "wisp:changed N" with those a change reached).
struct TClassReply {
  bool Complete = false;    // the whole list, not only changed classes
  std::string DefaultLevel;  // of a whole list: "all" or a level name
  std::vector<TClassRow> Rows;
};
std::optional<TClassReply> ParseClassReply(std::string_view AText);

}  // namespace wisp::broker
