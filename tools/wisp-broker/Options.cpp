#include "tools/wisp-broker/Options.h"

#include "tools/wisp-broker/Commands.h"

namespace wisp::broker {

TBrokerOptions ParseOptions(const std::vector<std::string>& AArgs) {
  TBrokerOptions result;
  const std::string endpointEq = "--endpoint=";
  for (size_t i = 0; i < AArgs.size(); ++i) {
    const std::string& arg = AArgs[i];
    if (arg == "--help" || arg == "-h") {
      result.ShowHelp = true;
    } else if (arg == "--stats") {
      result.Stats = true;
    } else if (arg == "--quiet" || arg == "-q") {
      result.Quiet = true;
    } else if (arg == "--endpoint" || arg == "-e") {
      if (i + 1 >= AArgs.size()) {
        result.Error = arg + " needs an endpoint, e.g. tcp://*:7337";
        return result;
      }
      result.Endpoint = AArgs[++i];
    } else if (arg.rfind(endpointEq, 0) == 0) {
      result.Endpoint = arg.substr(endpointEq.size());
    } else {
      result.Error = "unknown argument: " + arg;
      return result;
    }
  }
  if (result.Endpoint.empty()) result.Error = "the endpoint must not be empty";
  return result;
}

std::string UsageText() {
  return std::string(
             "Usage: wisp-broker [--endpoint ENDPOINT] [--stats] [--quiet]\n"
             "\n"
             "A log broker for wisp clients. It binds a ZeroMQ ROUTER socket,\n"
             "prints every log record the clients send, one entry per message\n"
             "(local time, level, log class, application and client number,\n"
             "text; string lists, binary data and object dumps decoded), and\n"
             "sends the commands typed on standard input to a client.\n"
             "\n"
             "Options:\n"
             "  -e, --endpoint ENDPOINT  endpoint to bind (default ") +
         DEFAULT_ENDPOINT +
         ")\n"
         "      --stats              print a line a second: messages and bytes\n"
         "                           received, in all and per client\n"
         "  -q, --quiet              do not print the log records (new clients and\n"
         "                           replies to commands still are)\n"
         "  -h, --help               show this text and exit\n"
         "\n" +
         CommandHelpText() +
         "\n"
         "Stop the broker with Ctrl-C, or with 'exit'.\n";
}

}  // namespace wisp::broker
