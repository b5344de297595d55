#include "app/Fernhollow.Startup.h"

#include <QApplication>
#include <exception>

#include "app/Fernhollow.QtServices.h"
#include "app/uMF.h"
#include "rtl/UIServices.h"

namespace wisp {

void InitLogClient(const std::string& /*host*/, const std::string& /*service*/, int /*port*/) {
  // Wired to logtest.Init(host, service, port) once the log client exists.
}

void ConnectLogClient(const TLogClientInit& init) {
  try {
    init(kBrokerHost, kBrokerService, kBrokerPort);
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
  QApplication application(argc, argv);
  TQtPlatformScope platform;
  ConnectLogClient(init);
  TMF window;
  window.show();
  // A terminate request that came before the loop (a broker "quit" during
  // Init) ends the run at once instead of being lost.
  if (platform.Services().TerminateRequested()) return 0;
  return application.exec();
}

}  // namespace wisp
