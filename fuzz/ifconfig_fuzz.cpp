// ifconfig text into adapter cards: any text gives a list, never a fault.
#include <cstdint>
#include <string>

#include "device/libloginfo.h"
#include "wisp/wisp.Modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static wisp::ModuleScope modules;
  static wisp::tLogInfo info;
  auto cards = info.ParseIFConfig(std::string(reinterpret_cast<const char*>(AData), ASize));
  return cards ? 0 : 0;
}
