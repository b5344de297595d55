#pragma once

#include <functional>
#include <string>

namespace wisp {

// The service Fernhollow logs to.
inline constexpr char kBrokerService[] = "test";

// Connects a log client to a broker: host, service name, TCP port.
using TLogClientInit = std::function<void(const std::string& host, const std::string& service, int port)>;

// The process-wide client's Init.
void InitLogClient(const std::string& host, const std::string& service, int port);

// The broker to log to: "--broker HOST:PORT" (or "--broker=HOST:PORT") on the
// command line, else WISP_BROKER, else 127.0.0.1 and 7337. A --broker value
// that is no address sets AError and the default is used.
struct TBrokerChoice {
  std::string Host;
  int Port = 0;
  std::string Error;
};
TBrokerChoice BrokerFromArguments(int argc, char** argv);

// Start-up step before any window: connects the log client to the broker.
// A failure is shown as "Wisp init failed " + reason and start-up goes on.
void ConnectLogClient(const TLogClientInit& init = InitLogClient,
                      const TBrokerChoice& broker = BrokerFromArguments(0, nullptr));

// The application body after module start-up: creates the Qt application and
// installs its UI services, connects the log client, then opens the main
// window and runs the event loop until the window closes or a terminate
// request arrives (from any thread). Returns the exit code.
int RunFernhollow(int& argc, char** argv, const TLogClientInit& init = InitLogClient);

}  // namespace wisp
