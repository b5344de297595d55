#include "client/wisp.Modules.h"

#include "mq/ZMQ.API.h"

namespace wisp {
namespace {
bool started = false;
}

void StartModules() {
  if (started) return;
  started = true;
  // 1. ZeroMQ binding: load libzmq and resolve its entry points.
  InitializeZMQ();
  // 2. CloudLog facade.
  // 3. JSON libraries' process-wide objects.
  // 4. Log client module (device record, configuration, watcher, master).
}

void FinishModules() {
  if (!started) return;
  started = false;
  // Reverse order of StartModules.
  // 1. ZeroMQ binding: release libzmq.
  FinalizeZMQ();
}

}  // namespace wisp
