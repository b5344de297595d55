/*
 * Loads a fixed list of key=name lines into a sorted, case-insensitive string list and resolves an
 * identifier by trying the whole identifier, then the part before the comma, then the part before
 * the first digit. InitAppleModelsModule makes the one process-wide table and publishes it through
 * AppleModelTable.
 */
#include "device/x.AppleModels.h"

#include <algorithm>

namespace wisp {

// Null until InitAppleModelsModule runs.
tAppleModel* AppleModelTable = nullptr;

namespace {
// The table's own texts, "Mac Mac Mini" and "MacPro" included.
constexpr const char* kModels[] = {
    "Mac14,3=Mac Mac Mini",   "Mac14,12=Mac Mac Mini", "Mac14,14=Mac Studio",
    "PowerBook=iBook",        "iMac=iMac",             "MacPro=Mac Pro",
    "Mac14,8=MacPro",         "MacMini=Mac Mini",      "MacBook=Macbook",
    "MacBookPro=Macbook Pro", "Mac15,9=Macbook Pro",   "MacBookAir=Macbook Air",
};
}  // namespace

RTL_DESCRIBE(tAppleModel, "x.AppleModels") {}

tAppleModel::tAppleModel() : Fsl(std::make_unique<rtl::TStringList>()) {
  Fsl->SetCaseSensitive(false);
  Fsl->SetSorted(true);
  for (const char* line : kModels) Fsl->Add(line);
}

std::string tAppleModel::Lookup(const std::string& m) const {
  const std::string family(m.begin(), std::find_if(m.begin(), m.end(), isNum));
  const auto comma = m.find(',');
  const std::string major = comma == std::string::npos ? std::string() : m.substr(0, comma);

  std::string result;
  // First hit wins: "MacBookPro18,2" misses as a whole and as "MacBookPro18", then its family
  // "MacBookPro" gives "Macbook Pro".
  for (const std::string* key : {&m, &major, &family}) {
    if (Fsl->IndexOfName(*key) >= 0) {
      result = Fsl->Values(*key);
      break;
    }
  }
  // A key found with an empty value is also reported as unknown.
  return result.empty() ? m + " (unknown)" : result;
}

void InitAppleModelsModule() {
  // Never freed: like the other module objects it outlives static destructors.
  static tAppleModel* table = new tAppleModel;
  AppleModelTable = table;
}

}  // namespace wisp
