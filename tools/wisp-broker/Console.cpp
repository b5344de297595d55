/*
 * Runs one console line. It parses the line, handles help, clients, use, find and exit itself, and
 * passes every client verb through ICommandSender to the chosen client in the client table. Each
 * outcome is reported on TOutput. FSelected is the only state kept between lines, and only "use"
 * sets it.
 */
#include "tools/wisp-broker/Console.h"

namespace wisp::broker {
namespace {

// Gives for example "#2 viewer (pid 1234)", with "?" when the record gave no application name.
std::string Describe(const TClientEntry& AClient) {
  return "#" + std::to_string(AClient.Number) + " " +
         (AClient.AppName.empty() ? std::string("?") : AClient.AppName) + " (pid " +
         std::to_string(AClient.ProcessId) + ")";
}

}  // namespace

bool TConsole::Execute(std::string_view ALine) {
  const TConsoleCommand command = ParseCommandLine(ALine);
  switch (command.Verb) {
    case TConsoleVerb::None:
      break;
    case TConsoleVerb::Invalid:
      FOutput.Line("!! " + command.Error);
      break;
    case TConsoleVerb::Help:
      FOutput.Block(CommandHelpText());
      break;
    case TConsoleVerb::Clients: {
      // The latest client's number lets the list mark the default target.
      const auto latest = FClients.Latest();
      FOutput.Block(FormatClientList(FClients.List(), latest ? latest->Number : 0));
      break;
    }
    case TConsoleVerb::Use:
      Use(command);
      break;
    case TConsoleVerb::Find:
      // FSearch stays empty unless SetSearch was called, and "find" then only prints the message.
      if (FSearch) {
        FSearch(command.Text);
      } else {
        FOutput.Line("!! the broker keeps no log (started with --no-db)");
      }
      break;
    case TConsoleVerb::Exit:
      FOutput.Line("-- stopping the broker");
      // Returning false is the only way Execute asks the broker to stop.
      return false;
    default:
      SendToClient(command);
      break;
  }
  return true;
}

void TConsole::Use(const TConsoleCommand& ACommand) {
  // The uint64 number is narrowed to int; no number or 0 both mean following the latest client.
  const int number = ACommand.Numbers.empty() ? 0 : static_cast<int>(ACommand.Numbers.front());
  if (number == 0) {
    FSelected = 0;
    FOutput.Line("-- commands go to the latest client");
    return;
  }
  const auto client = FClients.Find(number);
  if (!client) {
    FOutput.Line("!! no client #" + std::to_string(number) + " (type clients for the list)");
    return;
  }
  // Only the number is kept, and each send looks it up again, so later changes to the entry, such
  // as Ended, show.
  FSelected = number;
  FOutput.Line("-- commands go to " + Describe(*client));
}

void TConsole::SendToClient(const TConsoleCommand& ACommand) {
  // A "#N" on the line overrides the "use" choice for this line only and leaves FSelected as it
  // is.
  const int number = ACommand.Target != 0 ? ACommand.Target : FSelected;
  // Number 0 means the client whose message came last.
  const auto client = number != 0 ? FClients.Find(number) : FClients.Latest();
  if (!client) {
    FOutput.Line(number != 0 ? "!! no client #" + std::to_string(number) +
                                   " (type clients for the list)"
                             : std::string("!! no client has connected yet"));
    return;
  }
  const TCommandRequest request = BuildRequest(ACommand);
  FSender.SendCommand(*client, request);
  // An entry marked ended is still sent to; the note tells the operator that another connection
  // spoke for it since.
  FOutput.Line("-> " + CommandName(request.Command) + " sent to " + Describe(*client) +
               (client->Ended ? ", marked ended: another connection spoke for it since" : ""));
}

}  // namespace wisp::broker
