#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wisp::broker {

// What one line typed on the console asks for.
enum class TConsoleVerb {
  None,     // empty line
  Ping,     // -6
  Info,     // -5
  Cmd,      // -4, text command
  Watches,  // -3
  Mem,      // -2
  Clients,
  Use,
  Find,     // search the log store
  Help,
  Exit,
  Invalid,  // see Error
};

struct TConsoleCommand {
  TConsoleVerb Verb = TConsoleVerb::None;
  // Client number from a leading "#N", 0 for the default client.
  int Target = 0;
  // The command text of "cmd" and the terms of "find", kept as typed (outer
  // blanks trimmed).
  std::string Text;
  // Class handles of "mem"; the number of "use" (0: back to the latest client).
  std::vector<uint64_t> Numbers;
  std::string Error;
};

// Parses "[#N] verb [arguments]"; verbs are matched without regard to case.
TConsoleCommand ParseCommandLine(std::string_view ALine);

// True for the verbs that go to a client as a broker command.
bool IsClientCommand(TConsoleVerb AVerb);

// The broker command of a client verb and its encoded arguments
// (zlib text for "cmd", handle array for "mem", empty otherwise).
struct TCommandRequest {
  int32_t Command = 0;
  std::vector<uint8_t> Args;
};
TCommandRequest BuildRequest(const TConsoleCommand& ACommand);

// The short name of a broker command value ("ping" for -6, ...).
std::string CommandName(int32_t ACommand);

// The list of console commands, for "help" and --help.
std::string CommandHelpText();

}  // namespace wisp::broker
