#include "cloudlogging/x.CloudLogging.Dump.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>

#include "rtl/Format.h"
#include "rtl/Object.h"
#include "rtl/TypeInfo.h"
#include "rtl/Value.h"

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
    if (FVisited.count(AObject))
      return json(rtl::Format("(%s @ %p)", AObject->ClassName(), static_cast<const void*>(AObject)));
    json out = json::object();
    out["@Class"] = AObject->ClassName();
    FVisited.insert(AObject);
    const rtl::TClassInfo* cls = AObject->ClassType();
    if (!cls) return out;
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
  template <class Read>
  void WriteMember(json& AOut, std::set<std::string>& ANames, int ADepth,
                   const std::string& AName, Read AReadValue) {
    if (!ANames.insert(AName).second) return;
    // One member that cannot be read or written must not spoil the dump.
    try {
      const rtl::TValue value = AReadValue();
      switch (value.Kind()) {
        case rtl::TTypeKind::tkSet: {
          const auto* set = value.TypeInfo()->As<rtl::TSetTypeInfo>();
          std::string text;
          if (set && set->ElementType()) text = value.ToString();
          AOut[AName] = text.empty() ? std::string("[???]") : text;
          break;
        }
        case rtl::TTypeKind::tkClass: {
          const rtl::TObject* object = value.AsObject();
          if (!object) {
            AOut[AName] = "(empty)";
          } else if (ADepth < FMaxNesting) {
            if (std::optional<json> nested = WriteObject(ADepth + 1, object))
              AOut[AName] = std::move(*nested);
          }
          break;
        }
        default:
          AOut[AName] = value.ToString();
      }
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
  if (!root) return "";
  // Text that is not valid UTF-8 is replaced rather than failing the dump.
  return root->dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace wisp
