#include "wisp/wisp.Modules.h"

#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.h"
#include "device/x.AppleModels.h"
#include "jsonfiles/libXJson.h"
#include "jsonfiles/x.ajo.h"
#include "mq/ZMQ.API.h"
#include "rtl/Classes.h"
#include "serializer/libRTTI.h"
#include "xlib/xJson/lib/x.json.h"

namespace wisp {
namespace {
bool started = false;
}

void StartModules() {
  if (started) return;
  started = true;
  // The platform's persistent classes, before any module reads objects.
  rtl::RegisterPlatformClasses();
  // The log client's loggers behind the layers' logging seam, before any
  // module below the client makes or switches a logger.
  InstallLogServices();
  // 1. ZeroMQ binding: load libzmq and resolve its entry points.
  InitializeZMQ();
  // 2. CloudLog facade.
  CloudLog::Initialize();
  // 3. JSON libraries' process-wide objects: the object store and its
  //    settings, which switch the engine classes' logging off; the
  //    annotated-JSON module; JSerial; the serializer's aRTTI.
  InitXJsonModule();
  InitAJOModule();
  InitJSerialModule();
  InitRTTIModule();
  // 4. Log client module (device record, configuration, watcher, master).
  InitLogTestModule();
  InitAppleModelsModule();
}

void FinishModules() {
  if (!started) return;
  started = false;
  // Reverse order of StartModules.
  // 4. Log client: the live-watch thread stops; its objects live until the
  //    process ends.
  FinishLogTestModule();
  // 2. CloudLog facade: frees the cloud logger.
  CloudLog::Finalize();
  // 1. ZeroMQ binding (libzmq stays loaded until the process ends).
  FinalizeZMQ();
}

}  // namespace wisp
