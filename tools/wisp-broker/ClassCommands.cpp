/*
 * Turns the console's class verbs into reserved "wisp:" text commands and reads the class lists
 * that clients send back. ClassCommandText checks only the argument count each verb needs and
 * passes the rest through for the client to judge. ParseClassReply reads the first line as a
 * header that picks a whole list or a change list. It then reads every following line through
 * ParseRow and skips lines that do not parse.
 */
#include "tools/wisp-broker/ClassCommands.h"

#include "rtl/Text.h"
#include "tools/wisp-broker/ParseNumber.h"

namespace wisp::broker {
namespace {

constexpr std::string_view kPrefix = "wisp:";

// One line of a class list: "on|off LEVEL COUNT  NAME".
std::optional<TClassRow> ParseRow(std::string_view ALine) {
  TClassRow row;
  std::string_view rest = ALine;
  const std::string_view state = rtl::NextWord(rest);
  // Any first word other than exactly "on" or "off" rejects the line.
  if (state != "on" && state != "off") return std::nullopt;
  row.On = state == "on";
  const std::string_view level = rtl::NextWord(rest);
  // "-" stands for no threshold of its own and is stored as an empty Level.
  row.Level = level == "-" ? std::string() : std::string(level);
  // A count that is not a number, or nothing left for the name, rejects the row.
  if (!ParseNumber(rtl::NextWord(rest), row.Count) || rest.empty()) return std::nullopt;
  // The rest of the line, blanks inside it included.
  row.Name = std::string(rest);
  return row;
}

}  // namespace

bool IsClassVerb(std::string_view AVerb) {
  return AVerb == "classes" || AVerb == "class" || AVerb == "save" || AVerb == "reload";
}

std::optional<std::string> ClassCommandText(std::string_view AVerb, std::string_view AArgs,
                                            std::string& AError) {
  AArgs = rtl::Trim(AArgs);
  if (AVerb == "class") {
    std::string_view rest = AArgs;
    // Only a name plus at least one more word is required; whether that word is on, off or level
    // is left to the client.
    rtl::NextWord(rest);
    if (rest.empty()) {
      AError = "class needs a name and on, off or level LEVEL, e.g. class TFoo off";
      return std::nullopt;
    }
  } else if ((AVerb == "save" || AVerb == "reload") && !AArgs.empty()) {
    AError = std::string(AVerb) + " takes no arguments";
    return std::nullopt;
  }
  std::string text = std::string(kPrefix) + std::string(AVerb);
  // For example, verb "class" with args " TFoo off " is trimmed and spelt "wisp:class TFoo off"; a
  // verb with no arguments gets no trailing blank.
  if (!AArgs.empty()) text += " " + std::string(AArgs);
  return text;
}

std::string ClassCommandHelpText() {
  return "  classes [PATTERN]          list the client's classes: on/off, threshold, messages\n"
         "  class NAME on|off          switch a class (NAME may hold * and ?) on or off\n"
         "  class NAME level LEVEL     send only LEVEL and above (Info, FYI, Warning, Error, all)\n"
         "  save                       write the client's switches to its wisp.json\n"
         "  reload                     read the client's wisp.json again\n";
}

std::optional<TClassReply> ParseClassReply(std::string_view AText) {
  const size_t end = AText.find('\n');
  std::string_view head = AText.substr(0, end);
  // A reply with no line break has only its header and yields no rows.
  std::string_view rest = end == std::string_view::npos ? std::string_view() : AText.substr(end + 1);
  const std::string_view kind = rtl::NextWord(head);
  TClassReply reply;
  if (kind == "wisp:classes") {
    reply.Complete = true;
    // The count in the header is skipped, not checked against the rows that follow.
    rtl::NextWord(head);  // the number of classes
    const std::string_view setting = rtl::NextWord(head);
    // "default=" is 8 characters, so "default=Warning" gives "Warning"; without that word
    // DefaultLevel stays empty.
    if (setting.substr(0, 8) == "default=") reply.DefaultLevel = std::string(setting.substr(8));
  } else if (kind != "wisp:changed") {
    return std::nullopt;
  }
  while (!rest.empty()) {
    const size_t eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    // Blank or malformed lines are skipped, so one bad line does not lose the rest of the list.
    if (auto row = ParseRow(line)) reply.Rows.push_back(std::move(*row));
  }
  return reply;
}

}  // namespace wisp::broker
