/*
 * Turns a line typed on the console into a TConsoleCommand, and turns a client verb into the
 * broker command sent on the wire. ParseCommandLine trims the line and takes off an optional
 * leading "#N" target. It lowercases the verb and hands class verbs to ClassCommandText, which
 * turns them into a Cmd. Other verbs are looked up in VERBS and their arguments are checked verb
 * by verb. BuildRequest maps the client verbs to LOG_COMMAND_* values with their encoded
 * arguments, CommandName maps those values back for the console's echo lines, and CommandHelpText
 * builds the help text from this list plus the class and query help.
 */
#include "tools/wisp-broker/Commands.h"

#include <algorithm>
#include <cctype>

#include "tools/wisp-broker/ClassCommands.h"
#include "tools/wisp-broker/ParseNumber.h"
#include "tools/wisp-broker/StoreQuery.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
namespace {

std::string_view Trim(std::string_view AText) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!AText.empty() && blank(AText.front())) AText.remove_prefix(1);
  while (!AText.empty() && blank(AText.back())) AText.remove_suffix(1);
  return AText;
}

// Splits off the first blank-separated word.
std::string_view NextWord(std::string_view& AText) {
  // Blanks are trimmed first, so the word is empty only when no text is left; "  mem 3 4" gives
  // "mem" and leaves "3 4".
  AText = Trim(AText);
  size_t end = 0;
  while (end < AText.size() && !std::isspace(static_cast<unsigned char>(AText[end]))) ++end;
  std::string_view word = AText.substr(0, end);
  // The rest is trimmed too, so callers can treat rest.empty() as meaning no arguments are left.
  AText = Trim(AText.substr(end));
  return word;
}

// The cast to unsigned char inside the lambda keeps tolower defined for bytes above 127.
std::string Lower(std::string_view AText) {
  std::string result(AText);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Every parse failure ends here, so the console only has to test for Invalid and print Error.
TConsoleCommand Invalid(std::string AError) {
  TConsoleCommand result;
  result.Verb = TConsoleVerb::Invalid;
  result.Error = std::move(AError);
  return result;
}

struct TVerbName {
  const char* Name;
  TConsoleVerb Verb;
};

// Matched by exact comparison with the lowercased word, so names here must be lowercase; both
// "help" and "?" give Help.
constexpr TVerbName VERBS[] = {
    {"ping", TConsoleVerb::Ping},       {"info", TConsoleVerb::Info},
    {"cmd", TConsoleVerb::Cmd},         {"watches", TConsoleVerb::Watches},
    {"mem", TConsoleVerb::Mem},         {"clients", TConsoleVerb::Clients},
    {"use", TConsoleVerb::Use},         {"find", TConsoleVerb::Find},
    {"help", TConsoleVerb::Help},
    {"?", TConsoleVerb::Help},          {"exit", TConsoleVerb::Exit},
};

}  // namespace

TConsoleCommand ParseCommandLine(std::string_view ALine) {
  std::string_view rest = Trim(ALine);
  TConsoleCommand result;
  // An empty or all-blank line gives Verb None, which the console ignores.
  if (rest.empty()) return result;

  int target = 0;
  if (rest.front() == '#') {
    // substr(1) drops the '#': "#2 ping" gives the number "2" and leaves "ping"; zero or a failed
    // parse is refused, so any target past here is positive.
    std::string_view number = NextWord(rest).substr(1);
    if (!ParseNumber(number, target) || target <= 0)
      return Invalid("'#' must be followed by a client number, e.g. #2 ping");
    // Catches a bare "#3" with nothing after it.
    if (rest.empty()) return Invalid("a command must follow the client number");
  }

  const std::string verbText = Lower(NextWord(rest));
  // Class commands are text commands that the log client answers itself.
  if (IsClassVerb(verbText)) {
    std::string error;
    const auto text = ClassCommandText(verbText, rest, error);
    // ClassCommandText fills error whenever it returns no text.
    if (!text) return Invalid(error);
    // A class command becomes a Cmd carrying the built text, so like "cmd" it accepts a "#N"
    // target.
    result.Verb = TConsoleVerb::Cmd;
    result.Target = target;
    result.Text = *text;
    return result;
  }
  const auto found = std::find_if(std::begin(VERBS), std::end(VERBS),
                                  [&](const TVerbName& v) { return verbText == v.Name; });
  if (found == std::end(VERBS))
    return Invalid("unknown command '" + verbText + "' (type help for the list)");
  result.Verb = found->Verb;
  result.Target = target;

  // A target on a broker-only verb, such as "#2 clients", is refused here, before any argument
  // checks.
  if (target != 0 && !IsClientCommand(result.Verb))
    return Invalid("only commands sent to a client take a client number");

  switch (result.Verb) {
    case TConsoleVerb::Cmd:
      if (rest.empty()) return Invalid("cmd needs a command text, e.g. cmd quit");
      result.Text = std::string(rest);
      break;
    case TConsoleVerb::Find:
      if (rest.empty()) return Invalid("find needs search terms, e.g. find level>=Warning");
      result.Text = std::string(rest);
      break;
    case TConsoleVerb::Mem:
      // Every remaining word must be a decimal handle; "mem" alone leaves Numbers empty.
      while (!rest.empty()) {
        uint64_t handle = 0;
        const std::string_view word = NextWord(rest);
        if (!ParseNumber(word, handle))
          return Invalid("mem takes class handles as decimal numbers, not '" + std::string(word) +
                         "'");
        result.Numbers.push_back(handle);
      }
      break;
    case TConsoleVerb::Use:
      if (!rest.empty()) {
        uint64_t number = 0;
        std::string_view word = NextWord(rest);
        // Both "use #3" and "use 3" are accepted; "use" alone leaves Numbers empty, which the
        // console treats the same as "use 0".
        if (!word.empty() && word.front() == '#') word.remove_prefix(1);
        // The test of rest refuses a second word, as in "use 2 3".
        if (!ParseNumber(word, number) || !rest.empty())
          return Invalid("use takes one client number, or nothing for the latest client");
        result.Numbers.push_back(number);
      }
      break;
    // ping, info, watches, clients, help and exit take no arguments.
    default:
      if (!rest.empty())
        return Invalid(verbText + " takes no arguments");
      break;
  }
  return result;
}

// Must agree with BuildRequest: only these verbs get a command value there.
bool IsClientCommand(TConsoleVerb AVerb) {
  switch (AVerb) {
    case TConsoleVerb::Ping:
    case TConsoleVerb::Info:
    case TConsoleVerb::Cmd:
    case TConsoleVerb::Watches:
    case TConsoleVerb::Mem:
      return true;
    default:
      return false;
  }
}

// Verbs that do not go to a client leave Command at 0 and Args empty.
TCommandRequest BuildRequest(const TConsoleCommand& ACommand) {
  TCommandRequest result;
  switch (ACommand.Verb) {
    case TConsoleVerb::Ping:
      result.Command = LOG_COMMAND_PING;
      break;
    case TConsoleVerb::Info:
      result.Command = LOG_COMMAND_CLIENT_INFO;
      break;
    case TConsoleVerb::Cmd:
      result.Command = LOG_COMMAND_CUSTOM;
      // The text of cmd travels compressed as the arguments; the other client verbs carry none,
      // except mem.
      result.Args = CompressText(ACommand.Text);
      break;
    case TConsoleVerb::Watches:
      result.Command = LOG_COMMAND_LIVE_WATCHES;
      break;
    case TConsoleVerb::Mem:
      result.Command = LOG_COMMAND_MEMORY_USAGE;
      result.Args = EncodeHandles(ACommand.Numbers);
      break;
    default:
      break;
  }
  return result;
}

// Values outside the list are printed with their number, e.g. "command 7".
std::string CommandName(int32_t ACommand) {
  switch (ACommand) {
    case LOG_COMMAND_PING: return "ping";
    case LOG_COMMAND_CLIENT_INFO: return "info";
    case LOG_COMMAND_CUSTOM: return "cmd";
    case LOG_COMMAND_LIVE_WATCHES: return "watches";
    case LOG_COMMAND_MEMORY_USAGE: return "mem";
    default: return "command " + std::to_string(ACommand);
  }
}

// The class command help sits between the client and broker sections, and the query help goes at
// the end.
std::string CommandHelpText() {
  return std::string(
             "Console commands (sent to the most recently seen client, or to client N\n"
             "with a leading #N, e.g. '#2 ping'):\n"
         "  ping             ask the client for a sign of life (AllGood)\n"
         "  info             ask for the client's information text\n"
         "  cmd TEXT         send a text command, e.g. 'cmd quit' or 'cmd init'\n"
         "  watches          ask for the client's live watches\n"
         "  mem [HANDLE...]  ask for instances of the given classes and memory use\n" +
         ClassCommandHelpText() +
         "Broker commands:\n"
         "  clients          list the clients seen so far, with their numbers\n"
         "  use [N]          send to client N from now on ('use' alone: the latest)\n"
         "  find TERMS       print the stored records that match the search terms\n"
         "  help             show this list\n"
         "  exit             stop the broker\n") +
         QueryHelpText();
}

}  // namespace wisp::broker
