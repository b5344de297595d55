#include "app/Fernhollow.Startup.h"

#include <QApplication>
#include <exception>

#include "app/Fernhollow.QtServices.h"
#include "app/uMF.h"
#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.Defaults.h"
#include "rtl/UIServices.h"

namespace wisp {

void InitLogClient(const std::string& host, const std::string& service, int port) {
  logtest->Init(host, service, port);
}

TBrokerChoice BrokerFromArguments(int argc, char** argv) {
  const TBrokerAddress fallback = DefaultBrokerAddress();
  TBrokerChoice choice{fallback.Host, fallback.Port, {}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (arg == "--broker" && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.rfind("--broker=", 0) == 0) {
      value = arg.substr(9);
    } else {
      continue;
    }
    if (const auto address = ParseBrokerAddress(value)) {
      choice = {address->Host, address->Port, {}};
    } else {
      choice.Error = "--broker takes HOST:PORT, not '" + value + "'";
    }
  }
  return choice;
}

void ConnectLogClient(const TLogClientInit& init, const TBrokerChoice& broker) {
  if (!broker.Error.empty()) rtl::ShowMessage("Wisp: " + broker.Error);
  try {
    init(broker.Host, kBrokerService, broker.Port);
  } catch (const std::exception& e) {
    rtl::ShowMessage(std::string("Wisp init failed ") + e.what());
  } catch (...) {
    rtl::ShowMessage("Wisp init failed (unknown error)");
  }
}

int RunFernhollow(int& argc, char** argv, const TLogClientInit& init) {
  // The Qt application comes first so that the message box and the screen
  // service already work while the log client connects; the window waits
  // until it has.
  const TBrokerChoice broker = BrokerFromArguments(argc, argv);
  QApplication application(argc, argv);
  TQtPlatformScope platform;
  ConnectLogClient(init, broker);
  TMF window;
  window.show();
  // A terminate request that came before the loop (a broker "quit" during
  // Init) ends the run at once instead of being lost.
  if (platform.Services().TerminateRequested()) return 0;
  return application.exec();
}

}  // namespace wisp
