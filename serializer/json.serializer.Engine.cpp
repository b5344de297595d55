// The engine's state, its log lines and the generic-list rules.

#include "serializer/json.serializer.h"

namespace wisp {

// The engine starts with no options attached (fO is null), so Opts falls back to its defaults and
// InfoLine and ErrorLine write nothing until SetO is called.
TRTTIJson::TRTTIJson(TSerializeLevel aSerializeLevel, bool aUseEnumNames, const rtl::TFormatSettings& aFormat)
    : fSerializeLevel(aSerializeLevel), fUseEnumNames(aUseEnumNames), fFormat(aFormat) {}

TRTTIJson::~TRTTIJson() = default;

const tSerializeroptions& TRTTIJson::Opts() const {
  // Read only: its log switches are off, so nothing is ever appended.
  static const tSerializeroptions defaults;
  // The result is always a usable reference, so callers such as KeepsNullRecord can read ExRecs
  // with or without attached options.
  return fO ? *fO : defaults;
}

void TRTTIJson::InfoLine(const std::string& s) {
  // Info text is dropped unless options are attached and their info switch is on.
  if (fO && fO->LogInfo()) fO->d(s);
}

void TRTTIJson::ErrorLine(const std::string& s) {
  // Error text goes to the same sink, marked with a prefix and gated by the errors switch.
  if (fO && fO->LogErrors()) fO->d("***ERROR*** " + s);
}

// The facade calls this before each serialization, so ObjDone starts empty for every top-level
// call.
void TRTTIJson::ClearObjDone() { ObjDone.clear(); }

bool TRTTIJson::IsGenericList(const rtl::TObject* aObject) {
  if (!aObject) return false;
  const std::string& name = aObject->ClassName();
  // Matching is by class-name prefix alone, so any class whose name begins with one of these
  // counts, whatever its ancestry.
  return name.starts_with("TObjectList") || name.starts_with("TList") || name.starts_with("TXList");
}

bool TRTTIJson::IsGenericXArray(std::string_view aClassName) { return aClassName.starts_with("TXArray"); }

TRTTIJson::TGenericListType TRTTIJson::GetGenericListType(const rtl::TObject* aObject) {
  if (!aObject) return TGenericListType::gtNone;
  const std::string& name = aObject->ClassName();
  if (name.starts_with("TObjectList")) return TGenericListType::gtObjectList;
  // The longer "TXListObject" and "TXListString" prefixes must be tested before "TXList", which
  // would otherwise match them first.
  if (name.starts_with("TXListObject")) return TGenericListType::gtxlistobject;
  if (name.starts_with("TXListString")) return TGenericListType::gtxListString;
  if (name.starts_with("TXList")) return TGenericListType::gtXList;
  if (name.starts_with("TList")) return TGenericListType::gtList;
  return TGenericListType::gtNone;
}

}  // namespace wisp
