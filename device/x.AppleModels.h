#pragma once

// Readable product names for Apple hardware model identifiers ("Mac14,3",
// "MacBookPro18,2"), for device-information code running on Apple hosts.

#include <memory>
#include <string>

#include "rtl/Object.h"
#include "rtl/StringList.h"

namespace wisp {

class tAppleModel : public rtl::TObject {
  RTL_CLASS(tAppleModel, rtl::TObject)
 public:
  tAppleModel();

  static bool isNum(char c) { return c >= '0' && c <= '9'; }
  // The product name of the whole identifier, else of its major version (the
  // part before ","), else of its family (the part before the first digit);
  // otherwise m + " (unknown)".
  std::string Lookup(const std::string& m) const;

  // key=product name lines, sorted, keys matched without regard to case.
  const rtl::TStringList* sl() const { return Fsl.get(); }

 private:
  std::unique_ptr<rtl::TStringList> Fsl;
};

// Made by the module start-up; lives for the process.
extern tAppleModel* AppleModelTable;
void InitAppleModelsModule();

}  // namespace wisp
