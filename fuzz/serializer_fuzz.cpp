// The serializer's reader over any text, into objects with scalars of every
// kind, variants, records, arrays, owning lists, generic lists and nested
// objects. The first byte picks the object. Reading fails only with an
// exception, and what was read can still be written.
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Exception.h"
#include "serializer/json.serializer.h"
#include "tests/serializer/SerialFixture.h"
#include "wisp/wisp.Modules.h"

namespace {

std::unique_ptr<rtl::TObject> Target(uint8_t AKind) {
  // Only classes that own what the reader makes for them.
  switch (AKind % 4) {
    case 0: return std::make_unique<sfx::TScalars>();
    case 1: return std::make_unique<sfx::TNode>();
    case 2: return std::make_unique<sfx::TCounts>();
    default: return std::make_unique<sfx::TAttrs>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static wisp::ModuleScope modules;
  if (ASize == 0) return 0;
  auto object = Target(AData[0]);
  wisp::TJsonSerializer serializer;
  try {
    serializer.JsonToObject(object.get(), std::string(reinterpret_cast<const char*>(AData + 1), ASize - 1));
  } catch (const std::exception&) {
  }
  wisp::TJsonSerializer writer;
  writer.ObjectToJson(object.get(), false);
  return 0;
}
