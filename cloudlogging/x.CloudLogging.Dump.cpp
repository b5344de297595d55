/*
 * Turns an object into JSON text by walking its type information. WriteObject writes "@Class",
 * then each field at or above the minimum visibility and each published readable property, and
 * TMemberText picks each member's entry by value kind, calling back into WriteObject for nested
 * objects. FVisited lives for the whole walk, so an object met again becomes a "(Class @ address)"
 * string instead of being walked again. The dumped object is depth 1.
 */
#include "cloudlogging/x.CloudLogging.Dump.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>

#include "rtl/Format.h"
#include "rtl/Object.h"
#include "rtl/TypeInfo.h"
#include "rtl/Value.h"
#include "rtl/ValueVisitor.h"

namespace wisp {
namespace {

using json = nlohmann::ordered_json;

class TObjectDumper {
 public:
  TObjectDumper(int AMinFieldVisibility, int AMaxNesting)
      : FMinVisibility(AMinFieldVisibility), FMaxNesting(AMaxNesting) {}

  // Nothing when the object is nil or lies deeper than the limit.
  std::optional<json> WriteObject(int ADepth, const rtl::TObject* AObject) {
    if (!AObject || ADepth > FMaxNesting) return std::nullopt;
    // Objects are never taken out of FVisited, so this catches cycles and also an object merely
    // shared by two members: its second appearance is the address string.
    if (FVisited.count(AObject))
      return json(rtl::Format("(%s @ %p)", AObject->ClassName(), static_cast<const void*>(AObject)));
    json out = json::object();
    out["@Class"] = AObject->ClassName();
    FVisited.insert(AObject);
    const rtl::TClassInfo* cls = AObject->ClassType();
    if (!cls) return out;
    // Shared by fields and properties, so a property whose name a field already used is skipped.
    std::set<std::string> names;
    for (const rtl::TFieldInfo* field : cls->GetFields()) {
      if (static_cast<int>(field->Visibility()) < FMinVisibility) continue;
      WriteMember(out, names, ADepth, field->Name(), [&] { return field->GetValue(AObject); });
    }
    for (const rtl::TPropertyInfo* prop : cls->GetProperties()) {
      if (!prop->IsPublished() || !prop->IsReadable()) continue;
      WriteMember(out, names, ADepth, prop->Name(), [&] { return prop->GetValue(AObject); });
    }
    return out;
  }

 private:
  // One member's entry: a nested dump for an object, "[???]" for a set
  // without element names, the plain text otherwise.
  class TMemberText final : public rtl::TValueVisitor {
   public:
    TMemberText(TObjectDumper& ADumper, int ADepth) : FDumper(ADumper), FDepth(ADepth) {}
    std::optional<json> entry;

    void VisitSet(const void* ASet, const rtl::TSetTypeInfo& AType) override {
      entry = AType.ElementType() ? AType.SetToString(ASet) : std::string("[???]");
    }
    void VisitObject(rtl::TObject* AObject, const rtl::TClassInfo&) override {
      // At the limit the entry stays empty and the member is left out. For example, with
      // AMaxNesting 2 the root (depth 1) dumps a child at depth 2, but the child's object members
      // (FDepth 2, not below 2) are omitted.
      if (!AObject) entry = "(empty)";
      else if (FDepth < FDumper.FMaxNesting) entry = FDumper.WriteObject(FDepth + 1, AObject);
    }
    void VisitOther() override { entry = rtl::ValueText(CurrentType(), CurrentData()); }

   private:
    TObjectDumper& FDumper;
    const int FDepth;
  };

  template <class Read>
  void WriteMember(json& AOut, std::set<std::string>& ANames, int ADepth,
                   const std::string& AName, Read AReadValue) {
    // A repeated name returns before its value is read.
    if (!ANames.insert(AName).second) return;
    // One member that cannot be read or written must not spoil the dump.
    try {
      const rtl::TValue value = AReadValue();
      TMemberText member(*this, ADepth);
      rtl::VisitValue(value, member);
      if (member.entry) AOut[AName] = std::move(*member.entry);
    } catch (...) {
    }
  }

  const int FMinVisibility;
  const int FMaxNesting;
  std::set<const rtl::TObject*> FVisited;
};

}  // namespace

std::string DumpObjectToJson(const rtl::TObject* AValue, int AMinFieldVisibility,
                             int AMaxNesting) {
  TObjectDumper dumper(AMinFieldVisibility, AMaxNesting);
  std::optional<json> root = dumper.WriteObject(1, AValue);
  // Nothing is written for a nil object, or when AMaxNesting is below 1 (depth 1 exceeds it).
  if (!root) return "";
  // Text that is not valid UTF-8 is replaced rather than failing the dump.
  return root->dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace wisp
