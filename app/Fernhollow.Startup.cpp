#include "app/Fernhollow.Startup.h"

#include <QApplication>
#include <exception>

#include "app/uMF.h"

#include <iostream>

namespace wisp {
namespace {
void ShowInitFailure(const std::string& reason) { std::cerr << "Wisp init failed " << reason << std::endl; }
}  // namespace

void InitLogClient(const std::string& /*host*/, const std::string& /*service*/, int /*port*/) {
  // Wired to logtest.Init(host, service, port) once the log client exists.
}

void ConnectLogClient(const TLogClientInit& init) {
  try {
    init(kBrokerHost, kBrokerService, kBrokerPort);
  } catch (const std::exception& e) {
    ShowInitFailure(e.what());
  }
}

int RunFernhollow(int& argc, char** argv, const TLogClientInit& init) {
  ConnectLogClient(init);
  QApplication application(argc, argv);
  TMF window;
  window.show();
  return application.exec();
}

}  // namespace wisp
