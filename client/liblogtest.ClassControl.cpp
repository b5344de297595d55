// The reserved text commands of the log client: the broker lists the
// classes, switches them and sets their thresholds while the program runs.

#include "client/liblogtest.ClassControl.h"

#include <array>
#include <vector>

#include "client/liblogtest.Config.h"
#include "client/liblogtest.h"
#include "rtl/Text.h"

namespace wisp {
namespace {

// The index is the wire level value 0 to 3. MinLevelName and ParseMinLevel translate between the
// index and the name.
constexpr std::array<const char*, 4> kLevelNames{"Info", "FYI", "Warning", "Error"};

// Every failure reply begins with this prefix, which is how callers can tell it from a listing.
std::string Error(const std::string& why) { return "wisp:error " + why; }

// Splits off the last blank-separated word.
std::string_view LastWord(std::string_view& text) {
  // Trimming first means trailing blanks never produce an empty word, and any byte at or below a
  // space counts as a blank. For example, "TFoo Bar  off " gives "off" and leaves text as "TFoo
  // Bar". Empty text gives an empty word.
  text = rtl::Trim(text);
  std::size_t begin = text.size();
  while (begin > 0 && static_cast<unsigned char>(text[begin - 1]) > ' ') --begin;
  const std::string_view word = text.substr(begin);
  text = rtl::Trim(text.substr(0, begin));
  return word;
}

// Pads on the right only. Longer text is never cut.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// One line of a class list: switch, own threshold, message count, name.
std::string Row(const tLogClassCFG& entry) {
  // A class that has no logger yet shows a count of 0.
  const tlogtest* logger = entry.Logger();
  const std::string count = std::to_string(logger ? logger->msgcount() : 0);
  const std::string level =
      entry.MinLevelValue() == NoMinLevel ? std::string("-") : MinLevelName(entry.MinLevelValue());
  // Fixed columns: the switch is 4 wide, the level 8 wide, and the count is right-aligned in 10.
  // For example, a count of 12 gets 8 leading blanks, and a count of 10 or more digits gets none.
  return Padded(entry.enable() ? "on" : "off", 4) + Padded(level, 8) +
         std::string(count.size() < 10 ? 10 - count.size() : 0, ' ') + count + "  " +
         entry.OwnerClass() + "\n";
}

std::string Rows(const std::vector<tLogClassCFG*>& entries) {
  std::string out;
  for (const tLogClassCFG* e : entries) out += Row(*e);
  return out;
}

std::string DefaultLevelText() {
  // The header shows no threshold as "all", while rows show "-".
  const std::int32_t level = LogConfig->MinLevelValue();
  return level == NoMinLevel ? std::string("all") : MinLevelName(level);
}

std::string ListClasses(std::string_view pattern) {
  std::vector<tLogClassCFG*> entries = LogConfig->Entries();
  // An empty pattern keeps every entry.
  if (!pattern.empty())
    std::erase_if(entries, [&](const tLogClassCFG* e) { return !MatchesClassPattern(pattern, e->OwnerClass()); });
  return "wisp:classes " + std::to_string(entries.size()) + " default=" + DefaultLevelText() +
         "\n" + Rows(entries);
}

// Decides whether the pattern names one class or may match many.
bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

// "class NAME on|off" and "class NAME level LEVEL"; the name may hold blanks.
std::string ChangeClasses(std::string_view args) {
  const std::string usage =
      "class needs a name and on, off or level LEVEL, e.g. wisp:class TFoo off";
  tLogCFG::TClassRule rule;
  // For "TFoo Bar level warning": last is "warning", and the word before it is "level".
  // ParseMinLevel gives 2, and args becomes "TFoo Bar". For "TFoo level": the word before "level"
  // is "TFoo", so the reply is the "needs a level" error.
  const std::string_view last = LastWord(args);
  const std::string action = rtl::LowerCase(last);
  if (action == "on" || action == "off") {
    rule.Enable = action == "on" ? 1 : 0;
  } else {
    std::string_view beforeLevel = args;
    // LastWord works on a copy, so args keeps its whole text until the level form is confirmed.
    if (rtl::LowerCase(LastWord(beforeLevel)) != "level") {
      if (action == "level") return Error("level needs a level: Info, FYI, Warning, Error or all");
      return Error(usage);
    }
    const auto level = ParseMinLevel(last);
    // "all" parses to NoMinLevel and is accepted, so "level all" passes NoMinLevel into the rule.
    if (!level) return Error("unknown level '" + std::string(last) + "' (Info, FYI, Warning, Error or all)");
    rule.SetsMinLevel = true;
    rule.MinLevel = *level;
    args = beforeLevel;
  }
  // For example, "wisp:class off" leaves no name and gets the usage error.
  if (args.empty()) return Error(usage);
  rule.Pattern = std::string(args);
  // A plain name gets its entry now, so that a logger made later finds it.
  if (!HasWildcard(rule.Pattern)) LogConfig->GetClass(rule.Pattern);
  // The reply lists only the entries that ApplyRule returns, not the whole configuration.
  const std::vector<tLogClassCFG*> changed = LogConfig->ApplyRule(rule);
  return "wisp:changed " + std::to_string(changed.size()) + "\n" + Rows(changed);
}

std::string Save() {
  // The count is taken before saving and reported only if the save succeeds.
  const std::size_t count = LogConfig->Entries().size();
  if (!LogConfig->Save()) return Error("could not write " + LogConfig->fn);
  return "wisp:saved " + std::to_string(count) + " classes to " + LogConfig->fn;
}

std::string Reload() {
  // If the file cannot be read, the existing loggers keep their current entries.
  if (!LogConfig->Load()) return Error("could not read " + LogConfig->fn);
  // Loggers that exist take the entries the file gave; the others get
  // fresh ones.
  if (LoggerRegistry)
    LoggerRegistry->ForEach([](tlogtest* logger) { logger->SetMyCFG(LogConfig->GetClass(logger->OwnerClass())); });
  // The master logger is rebound the same way, by its owner class.
  if (MasterLogger) MasterLogger->SetMyCFG(LogConfig->GetClass(MasterLogger->OwnerClass()));
  // A successful reload replies with the full class list.
  return ListClasses("");
}

}  // namespace

bool IsReservedCommand(std::string_view acmd) {
  // Leading blanks are allowed and the prefix ignores letter case, so "  WISP:classes" counts as
  // reserved.
  acmd = rtl::TrimLeft(acmd);
  return acmd.size() >= ReservedCommandPrefix.size() &&
         rtl::SameText(acmd.substr(0, ReservedCommandPrefix.size()), ReservedCommandPrefix);
}

std::string AnswerReservedCommand(std::string_view acmd) {
  if (!LogConfig) return Error("the log configuration is not loaded");
  // Precondition: acmd has passed IsReservedCommand. The prefix is cut off here without being
  // checked again.
  std::string_view rest = rtl::TrimLeft(acmd).substr(ReservedCommandPrefix.size());
  const std::string verb = rtl::LowerCase(rtl::NextWord(rest));
  const std::string known = " (known: classes, class, save, reload)";
  if (verb.empty()) return Error("a command must follow wisp:" + known);
  if (verb == "classes") return ListClasses(rest);
  if (verb == "class") return ChangeClasses(rest);
  if (verb == "save" || verb == "reload") {
    // For example, "wisp:save now" is refused instead of saving.
    if (!rest.empty()) return Error(verb + " takes no arguments");
    return verb == "save" ? Save() : Reload();
  }
  return Error("unknown command '" + verb + "'" + known);
}

std::string MinLevelName(std::int32_t level) {
  // Any value outside 0 to 3 gives empty text.
  if (level < 0 || level >= static_cast<std::int32_t>(kLevelNames.size())) return std::string();
  return kLevelNames[static_cast<std::size_t>(level)];
}

std::optional<std::int32_t> ParseMinLevel(std::string_view name) {
  name = rtl::Trim(name);
  // A blank name after trimming means no threshold, the same as "all".
  if (name.empty() || rtl::SameText(name, "all")) return NoMinLevel;
  for (std::size_t i = 0; i < kLevelNames.size(); ++i)
    if (rtl::SameText(name, kLevelNames[i])) return static_cast<std::int32_t>(i);
  return std::nullopt;
}

bool MatchesClassPattern(std::string_view pattern, std::string_view name) {
  // Iterative glob matching with one backtrack point for the last '*'.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    // Characters are compared byte for byte, so letter case counts.
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // For pattern "T*Cfg" against "TLogCfg": '*' records star = 1. The 'C' then fails against
      // 'L', 'o' and 'g', with resume stepping forward each time, then matches at index 4, and
      // "fg" follows.
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace wisp
