// Loading the log configuration file from any content: Load returns, and the
// configuration can still be saved.
#include <cstdint>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "client/liblogtest.Config.h"
#include "wisp/wisp.Modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static wisp::ModuleScope modules;
  const std::string& folder = ScratchFolder();
  const std::string file = folder + "/wisp.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(AData), std::streamsize(ASize));
  }
  wisp::tLogCFG config;
  config.folder = folder;
  config.fn = file;
  config.Load();
  config.fn = folder + "/saved.json";
  config.Save();
  return 0;
}
