/*
 * Holds the exclusion lists and switches the RTTI JSON serializer reads, publishes them by name
 * through RTL_DESCRIBE, and keeps a log list and the text of the last object. Every exclusion list
 * comes from NameList: sorted, case-insensitive and ignoring duplicates, so adding a name twice
 * does no harm. ExAll and ExAllR take their names from the shared aRTTI for the object set through
 * SetaObject, so InitRTTIModule must have run first. IncP and isAlllowed then remove or test names
 * in ExProps.
 */
#include "serializer/json.serializeroptions.h"

#include "serializer/libRTTI.h"
#include "rtl/LogServices.h"

namespace wisp {
namespace {

// The list rules are set before any Add, so every name goes in under them.
std::unique_ptr<rtl::TStringList> NameList(std::initializer_list<const char*> names) {
  auto list = std::make_unique<rtl::TStringList>();
  list->SetCaseSensitive(false);
  list->SetDuplicates(rtl::TDuplicates::dupIgnore);
  list->SetSorted(true);
  for (const char* n : names) list->Add(n);
  return list;
}

}  // namespace

RTL_DESCRIBE(tSerializeroptions, "json.serializeroptions") {
  c.Published()
      .Property("aObject", &tSerializeroptions::aObject, &tSerializeroptions::SetaObject)
      .Property("JS", &tSerializeroptions::JS, &tSerializeroptions::SetJS)
      .Property("Log", &tSerializeroptions::Log)
      .Property("ExClasses", &tSerializeroptions::ExClasses)
      .Property("ExRecs", &tSerializeroptions::ExRecs)
      .Property("ExProps", &tSerializeroptions::ExProps)
      .Property("ExFields", &tSerializeroptions::ExFields)
      .Property("Unique", &tSerializeroptions::Unique, &tSerializeroptions::SetUnique)
      .Property("IncErrors", &tSerializeroptions::IncErrors, &tSerializeroptions::SetIncErrors)
      .Property("IncEx", &tSerializeroptions::IncEx, &tSerializeroptions::SetIncEx)
      .Property("LogErrors", &tSerializeroptions::LogErrors, &tSerializeroptions::SetLogErrors)
      .Property("LogInfo", &tSerializeroptions::LogInfo, &tSerializeroptions::SetLogInfo)
      .Property("LevelPublic", &tSerializeroptions::LevelPublic, &tSerializeroptions::SetLevelPublic);
}

// These are the default exclusions. ExRecs starts empty, and Log keeps the default list settings.
tSerializeroptions::tSerializeroptions()
    : fExProps(NameList({"beginscenescount", "canvas"})),
      fExRecs(NameList({})),
      fExClasses(NameList({"tapplication", "tobservers", "tcanvas", "tcanvasd2d"})),
      fExFields(NameList({"m", "v"})),
      flog(std::make_unique<rtl::TStringList>()) {}

tSerializeroptions::~tSerializeroptions() = default;

void tSerializeroptions::d(const std::string& s) { flog->Add(s); }

// ExProps drops names it already holds, so calling ExAll twice leaves it unchanged.
void tSerializeroptions::ExcludeAll(const rtl::TStringList& names) {
  for (int i = 0; i < names.Count(); ++i) fExProps->Add(names[i]);
}

void tSerializeroptions::ExAll() {
  if (!faObject) return;
  // The returned list lives until the end of this statement, which is long enough for ExcludeAll
  // to copy its names.
  ExcludeAll(*aRTTI->GetProps(faObject));
}

void tSerializeroptions::ExAllR() {
  if (!faObject) return;
  ExcludeAll(*aRTTI->GetPropsR(faObject));
}

void tSerializeroptions::IncP(const std::string& apropname) {
  int index;
  if (fExProps->Find(apropname, index)) fExProps->Delete(index);
}

bool tSerializeroptions::isAlllowed(const std::string& apropname) {
  int index;
  if (fExProps->Find(apropname, index)) return false;
  rtl::ClassLog(this)->Send(" allowed", rtl::Variant(apropname), rtl::xNormal);
  return true;
}

}  // namespace wisp
