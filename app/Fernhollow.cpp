// Fernhollow: the desktop test host of the wisp log client.
#include "app/Fernhollow.Startup.h"
#include "client/wisp.Modules.h"

int main(int argc, char** argv) {
  // Modules start first and finish last, around the whole application.
  wisp::ModuleScope modules;
  return wisp::RunFernhollow(argc, argv);
}
