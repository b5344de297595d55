// The object reader over any text, into objects of every kind of member the
// engine reads: scalars, sets, colours, fonts, bitmaps, collections, generic
// lists and dictionaries. The first byte picks the object. Whatever the text,
// reading fails only with an exception, and the object can still be written.
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Stream.h"
#include "rtl/Exception.h"
#include "tests/xjson/PersistFixture.h"
#include "wisp/wisp.Modules.h"
#include "xlib/xJson/lib/x.Persistence.h"

namespace {

std::unique_ptr<rtl::TPersistent> Target(uint8_t AKind) {
  switch (AKind % 4) {
    case 0: return std::make_unique<persist::TSample>();
    case 1: return std::make_unique<persist::TScalars>();
    case 2: return std::make_unique<persist::THolder>();
    default: return std::make_unique<persist::TWide>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static wisp::ModuleScope modules;
  static const bool registered = (persist::RegisterFixtureClasses(), true);
  (void)registered;
  if (ASize == 0) return 0;
  auto object = Target(AData[0]);
  rtl::TMemoryStream in(std::string(reinterpret_cast<const char*>(AData + 1), ASize - 1));
  try {
    wisp::XPersistence::LoadSettingsFromStream(object.get(), in);
  } catch (const rtl::Exception&) {
  }
  rtl::TMemoryStream out;
  try {
    wisp::XPersistence::SaveSettingsToStream(object.get(), out);
  } catch (const rtl::Exception&) {  // a list the writer refuses (TWide)
  }
  return 0;
}
