// Annotated JSON: any parsed document through tAJO.parse. Failures are
// exceptions; the document is released either way.
#include <cstdint>
#include <memory>
#include <string>

#include "jsonfiles/x.ajo.h"
#include "wisp/wisp.Modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static wisp::ModuleScope modules;
  static wisp::tAJO ajo;
  auto document = std::make_unique<wisp::TJSONValue>();
  try {
    *document = wisp::TJSONValue::parse(std::string(reinterpret_cast<const char*>(AData), ASize));
  } catch (const std::exception&) {
    return 0;
  }
  const wisp::TJSONValue* key = document.get();
  try {
    ajo.parse(document);
  } catch (const std::exception&) {
  }
  ajo.Release(key);
  return 0;
}
