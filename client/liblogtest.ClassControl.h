#pragma once

// Switching classes on and off and setting their thresholds while the
// program runs: the reserved text commands the broker sends, and the level
// names and class patterns they use.
//
// A text command that begins with "wisp:" (any letter case) belongs to the
// log client; the program's own handler never sees it:
//   wisp:classes [PATTERN]            the classes with switch, threshold, count
//   wisp:class PATTERN on|off         switch the matching classes
//   wisp:class PATTERN level LEVEL    Info, FYI, Warning, Error, or all
//   wisp:save                         write the switches to wisp.json
//   wisp:reload                       read wisp.json again
// PATTERN is a class name, or a pattern with '*' and '?'.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wisp {

inline constexpr std::string_view ReservedCommandPrefix = "wisp:";

// Whether a text command is one of the log client's own.
bool IsReservedCommand(std::string_view acmd);
// Runs a reserved command and gives the reply text. Replies that list
// classes begin with "wisp:classes N" or "wisp:changed N", then one line per
// class: on|off, its threshold ("-" for none of its own), its message count
// and its name; failures begin with "wisp:error ".
std::string AnswerReservedCommand(std::string_view acmd);

// The name of a wire level as a threshold ("Info" ... "Error"; empty for
// NoMinLevel), and back. Parsing ignores letter case; "" and "all" give
// NoMinLevel; nullopt for anything else.
std::string MinLevelName(std::int32_t level);
std::optional<std::int32_t> ParseMinLevel(std::string_view name);

// A class name against a pattern where '*' stands for any run of characters
// and '?' for one; letter case counts, as in class names.
bool MatchesClassPattern(std::string_view pattern, std::string_view name);

}  // namespace wisp
