// Fernhollow: the desktop test host of the wisp log client.
#include "app/Fernhollow.Startup.h"
#include "app/Fernhollow.Version.h"
#include "wisp/wisp.Modules.h"

int main(int argc, char** argv) {
  wisp::InstallFernhollowVersion();
  // Modules start first and finish last, around the whole application.
  wisp::ModuleScope modules;
  return wisp::RunFernhollow(argc, argv);
}
