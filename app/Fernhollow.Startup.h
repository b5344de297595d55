#pragma once

#include <functional>
#include <string>

namespace wisp {

// The log broker that scripts/run starts on this machine.
inline constexpr char kBrokerHost[] = "127.0.0.1";
inline constexpr char kBrokerService[] = "test";
inline constexpr int kBrokerPort = 7337;

// Connects a log client to a broker: host, service name, TCP port.
using TLogClientInit = std::function<void(const std::string& host, const std::string& service, int port)>;

// The process-wide client's Init.
void InitLogClient(const std::string& host, const std::string& service, int port);

// Start-up step before any window: connects the log client to the broker on
// this machine. A failure is shown as "Wisp init failed " + reason and
// start-up goes on.
void ConnectLogClient(const TLogClientInit& init = InitLogClient);

// The application body after module start-up: creates the Qt application and
// installs its UI services, connects the log client, then opens the main
// window and runs the event loop until the window closes or a terminate
// request arrives (from any thread). Returns the exit code.
int RunFernhollow(int& argc, char** argv, const TLogClientInit& init = InitLogClient);

}  // namespace wisp
