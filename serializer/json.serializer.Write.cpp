// Writing: objects, values, arrays and records to a JSON tree.

#include <algorithm>
#include <cmath>

#include "rtl/Convert.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Generics.h"
#include "rtl/Guid.h"
#include "rtl/Text.h"
#include "rtl/ValueVisitor.h"
#include "serializer/json.serializer.h"
#include "serializer/json.serializer.Internal.h"

namespace wisp {

using rtl::TTypeKind;
using namespace serializer_detail;

namespace {

// Adds a member unless one of that name is there already (a comment or a
// custom name may collide with a property's name: the first one stays).
void AddMember(TJSONValue& object, const std::string& name, TJSONValue value) {
  object.emplace(name, std::move(value));
}

// varEmpty and varString both become the variant's string text, and the listed signed and small
// unsigned kinds fit into Int64. Every other variant type becomes null.
TJSONValue VariantJson(const rtl::Variant& v) {
  using rtl::TVarType;
  switch (v.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varString: return v.AsString();
    case TVarType::varShortInt:
    case TVarType::varSmallint:
    case TVarType::varInteger:
    case TVarType::varInt64:
    case TVarType::varByte:
    case TVarType::varWord:
    case TVarType::varLongWord: return v.AsInt64();
    case TVarType::varUInt64:
      // The whole value: above the Int64 range too.
      return rtl::StrToUInt64(v.AsString());
    case TVarType::varDouble: return v.AsDouble();
    default: return nullptr;
  }
}

}  // namespace

// ---- Path bookkeeping for the information lines ----

// Restores the dotted path when the object or property that extended it is done.
struct TRTTIJson::TPathScope {
  // co is saved only while info logging is on, because only then is it extended. The destructor
  // restores it on every exit, exceptions included.
  explicit TPathScope(TRTTIJson& e) : engine(e), saved(e.Info() ? e.co : std::string()) {}
  ~TPathScope() {
    if (engine.Info()) engine.co = std::move(saved);
  }
  TRTTIJson& engine;
  std::string saved;
};

// One more level of JSON nesting for the scope's lifetime.
struct TRTTIJson::TDepthScope {
  // The check comes before the increment, so at most MaxJsonDepth scopes are open at once. The
  // next scope raises EJsonSerializeError and leaves the count unchanged, because no destructor
  // runs for a scope whose constructor threw.
  explicit TDepthScope(int& d) : depth(d) {
    if (depth >= MaxJsonDepth) throw EJsonSerializeError("Nested deeper than " + std::to_string(MaxJsonDepth));
    ++depth;
  }
  ~TDepthScope() { --depth; }
  int& depth;
};

// ---- Objects ----

std::optional<TJSONValue> TRTTIJson::SerializeObject(const rtl::TObject* aObject) {
  // No object yields no member at all, not a null.
  if (!aObject) return std::nullopt;
  TPathScope pathScope(*this);
  std::string tail;
  if (Info()) {
    // OT keeps the path at which each object was first met. When the object is met again, the path
    // is reset to that first one, so the info lines name it where it was first written.
    auto it = OT.find(aObject);
    if (it != OT.end()) co = it->second;
    else OT.emplace(aObject, co);
    tail = co;
  }
  // Under Unique, ObjDone holds every object written since ClearObjDone, so any repeat is left
  // out, not only a cycle. Otherwise only an object already on fWriting, the current chain of
  // parents, is left out.
  if (Opts().Unique()) {
    // A back reference is met again too, and says so.
    if (!ObjDone.emplace(aObject, true).second) {
      if (Info()) InfoLine(std::string(125, 'A'));
      return std::nullopt;
    }
  } else if (std::find(fWriting.begin(), fWriting.end(), aObject) != fWriting.end()) {
    // An object met again on the path being written is a cycle: it ends here.
    return std::nullopt;
  }
  const rtl::TClass cls = aObject->ClassType();
  if (Info()) InfoLine("***** Object **** " + cls->ClassName());

  fWriting.push_back(aObject);
  // The guard pops aObject from fWriting on every way out. A later sibling that refers to the same
  // object is therefore written again.
  struct Pop {
    std::vector<const rtl::TObject*>& v;
    ~Pop() { v.pop_back(); }
  } pop{fWriting};

  // taken names the property in the error message. It stays null when the depth check or the
  // generic-list branch fails.
  const rtl::TPropertyInfo* taken = nullptr;
  try {
    TDepthScope depth(fDepth);
    // A generic list with a kList property is written as a JSON array of that property. The array
    // is capped at ValueCount when the object implements IValueList and holds every element
    // otherwise (-1). Without the property, the list falls through to the object form.
    if (IsGenericList(aObject)) {
      if (const rtl::TPropertyInfo* list = cls->GetProperty(kList)) {
        const auto* values = dynamic_cast<const rtl::IValueList*>(aObject);
        return SerializeDynArray(list->GetValue(aObject), values ? values->ValueCount() : -1);
      }
    }
    TJSONValue out = TJSONValue::object();
    // Properties come root class first, and the ordered tree keeps the members in that order.
    for (const rtl::TPropertyInfo* p : cls->GetPropertiesRootFirst()) {
      taken = p;
      WriteProperty(aObject, p, tail, out);
    }
    return out;
  } catch (const std::exception& e) {
    if (taken)
      throw EJsonSerializeError("Serialize Error -> Object property: \"%s\" (%s)", taken->Name(),
                                std::string(e.what()));
    throw EJsonSerializeError("Serialize Error -> Object (%s)", std::string(e.what()));
  }
}

void TRTTIJson::WriteProperty(const rtl::TObject* aObject, const rtl::TPropertyInfo* p,
                              const std::string& tail, TJSONValue& out) {
  // name points either to the property's own name or to a custom-name attribute's name; both
  // belong to p.
  const std::string* name = &p->Name();
  try {
    if (!p->IsReadable()) return;
    bool notSerializable = false;
    const std::string* comment = nullptr;
    // When a property carries several attributes of the same kind, the last one wins.
    for (const auto& a : p->GetAttributes()) {
      if (dynamic_cast<const TNotSerializableProperty*>(a.get())) notSerializable = true;
      else if (auto c = dynamic_cast<const TCommentProperty*>(a.get())) comment = &c->Comment();
      else if (auto n = dynamic_cast<const TCustomNameProperty*>(a.get())) name = &n->Name();
    }
    if (!PassesLevel(aObject->ClassType(), p)) return;
    TPathScope pathScope(*this);
    // Only a published property of object type extends the dotted path, and only while info
    // logging is on; the scope restores the path when the property is done.
    if (Info() && p->IsPublished() && p->Kind() == TTypeKind::tkClass) {
      if (!co.empty()) co += '.';
      co += *name;
    }
    if (IsRefCount(*name) || notSerializable) return;

    rtl::TValue value;
    // An object value is read before IsAllowed, because IsAllowed needs its class to check
    // ExClasses. Any other value is read only after the checks pass.
    const bool isObject = p->Kind() == TTypeKind::tkClass;
    if (isObject) p->GetValue(aObject, value);
    if (!IsAllowed(p, *name, isObject ? &value : nullptr, tail)) return;
    // The comment member goes in first, so it comes before the value. It is added even when the
    // value then yields no member.
    if (comment) AddMember(out, kCommentPrefix + *name, *comment);
    if (Info()) InfoLine("Writing: " + *name);
    if (!isObject) p->GetValue(aObject, value);
    if (std::optional<TJSONValue> json = WriteMemberValue(value)) AddMember(out, *name, std::move(*json));
  } catch (const std::exception&) {
    ErrorLine(aObject->ClassName() + ":  " + *name);
    if (Opts().IncErrors()) AddMember(out, *name, "Serial error");
  }
}

std::optional<TJSONValue> TRTTIJson::WriteMemberValue(const rtl::TValue& value) {
  // A null object yields nothing, so the member is left out.
  if (value.Kind() == TTypeKind::tkClass) return SerializeObject(value.AsObject());
  if (value.IsEmpty()) return std::nullopt;
  // A generic XArray record is written as its kXArrayField field alone. A record without that
  // field is written as null.
  if (IsGenericXArray(value.TypeInfo()->Name())) {
    auto rec = value.TypeInfo()->As<rtl::TRecordTypeInfo>();
    const rtl::TFieldInfo* items = rec ? rec->GetField(kXArrayField) : nullptr;
    if (!items) return TJSONValue(nullptr);
    return SerializeValue(items->GetRecordValue(value.GetReferenceToRawData()));
  }
  return SerializeValue(value);
}

// ---- Values ----

// The JSON of one value, kind by kind.
class TRTTIJson::TValueWriter final : public rtl::TValueVisitor {
 public:
  explicit TValueWriter(TRTTIJson& engine) : engine_(engine) {}
  TJSONValue result;

  void VisitEmpty() override { result = nullptr; }
  void VisitInteger(std::int64_t v, const rtl::TOrdinalTypeInfo& type) override {
    // Unsigned ordinals go in as uint64, so the text writer prints them through its unsigned case.
    if (type.IsUnsigned()) result = static_cast<std::uint64_t>(v);
    else result = v;
  }
  void VisitChar(std::string text, const rtl::TOrdinalTypeInfo&) override { result = std::move(text); }
  void VisitEnumeration(std::int64_t ordinal, const rtl::TEnumTypeInfo& type) override {
    if (type.IsBoolean()) {
      result = ordinal != 0;
      return;
    }
    // Names are used only with fUseEnumNames and only when the ordinal has a name; an ordinal
    // without one is written as its number.
    if (engine_.fUseEnumNames) {
      std::string name = type.GetEnumName(ordinal);
      if (!name.empty()) {
        result = std::move(name);
        return;
      }
    }
    result = ordinal;
  }
  void VisitFloat(double v, const rtl::TFloatTypeInfo& type) override {
    // Non-finite floats fail here, so no NaN or infinity reaches the tree.
    if (!std::isfinite(v)) throw EJsonSerializeError("Not a finite number");
    const rtl::TFormatSettings& f = engine_.fFormat;
    switch (type.Meaning()) {
      case rtl::TFloatMeaning::fmDateTime:
        // A zero date-time or date is written as null, while a zero time is formatted like any
        // other time.
        if (v == 0) result = nullptr;
        else result = rtl::DateToISO8601(v);
        return;
      case rtl::TFloatMeaning::fmDate:
        if (v == 0) result = nullptr;
        else result = rtl::FormatDateTime(f.ShortDateFormat, v, f);
        return;
      case rtl::TFloatMeaning::fmTime:
        result = rtl::FormatDateTime(f.LongTimeFormat, v, f);
        return;
      case rtl::TFloatMeaning::fmPlain:
        result = v;
        return;
    }
  }
  void VisitString(std::string text, const rtl::TStringTypeInfo&) override { result = std::move(text); }
  void VisitSet(const void* set, const rtl::TSetTypeInfo& type) override { result = type.SetToString(set, true); }
  void VisitObject(rtl::TObject* object, const rtl::TClassInfo&) override {
    std::optional<TJSONValue> o = engine_.SerializeObject(object);
    result = o ? std::move(*o) : TJSONValue(nullptr);
  }
  void VisitVariant(const rtl::Variant& v, const rtl::TVariantTypeInfo&) override { result = VariantJson(v); }
  void VisitRecord(const void* record, const rtl::TRecordTypeInfo& type) override {
    // Managed records have no JSON form and fail through VisitOther.
    if (type.IsManaged()) return VisitOther();
    std::optional<TJSONValue> r = engine_.WriteRecord(type, record);
    // A record type held in ExRecs yields nothing, which becomes null inside a value.
    result = r ? std::move(*r) : TJSONValue(nullptr);
  }
  void VisitDynArray(const void* array, const rtl::TDynArrayTypeInfo& type) override {
    result = engine_.WriteArray(type, array, -1);
  }
  // Events, class references, pointers, interfaces and procedure references.
  void VisitClassRef(rtl::TClass, const rtl::TClassRefTypeInfo&) override { result = nullptr; }
  void VisitMethod(const void*, const rtl::TMethodTypeInfo&) override { result = nullptr; }
  void VisitReference(const void*, const rtl::TReferenceTypeInfo&) override { result = nullptr; }
  // Static arrays, managed records and whatever else has no JSON form.
  void VisitOther() override {
    throw EJsonSerializeError("Not supported data type \"%s\"", CurrentType()->Name());
  }

 private:
  TRTTIJson& engine_;
};

// Each call uses a fresh writer. Nested records and arrays re-enter SerializeValue through
// WriteRecord and WriteArray, and each of those calls makes its own writer.
TJSONValue TRTTIJson::SerializeValue(const rtl::TValue& aValue) {
  TValueWriter writer(*this);
  rtl::VisitValue(aValue, writer);
  return std::move(writer.result);
}

TJSONValue TRTTIJson::SerializeDynArray(const rtl::TValue& aValue, int aMaxElements) {
  auto arr = aValue.TypeInfo() ? aValue.TypeInfo()->As<rtl::TDynArrayTypeInfo>() : nullptr;
  // A value with no type info, or with a type that is not a dynamic array, fails before anything
  // is written.
  if (!arr) throw EJsonSerializeError("Serialize Error -> Array (Not a dynamic array)");
  return WriteArray(*arr, aValue.GetReferenceToRawData(), aMaxElements);
}

TJSONValue TRTTIJson::WriteArray(const rtl::TDynArrayTypeInfo& type, const void* data, int aMaxElements) {
  int index = -1;
  try {
    const rtl::TDynArrayTypeInfo* arr = &type;
    TDepthScope depth(fDepth);
    const std::size_t length = arr->Length(data);
    // A negative aMaxElements means every element; 5 elements with aMaxElements 3 give 3.
    const std::size_t count =
        aMaxElements < 0 ? length : std::min(length, static_cast<std::size_t>(aMaxElements));
    TJSONValue out = TJSONValue::array();
    auto& items = out.get_ref<TJSONValue::array_t&>();
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      // index names the element in the error message; -1 means the failure came before the first
      // element.
      index = static_cast<int>(i);
      rtl::TValue element = arr->GetElement(data, i);
      // For [a, unset, b] the JSON array holds two items, so the positions after the gap shift
      // down by one. An object that yields nothing, such as a repeat or a cycle, keeps its place
      // as null.
      if (element.Kind() == TTypeKind::tkClass) {
        const rtl::TObject* o = element.AsObject();
        if (!o) continue;  // unset: the following elements move up
        std::optional<TJSONValue> json = SerializeObject(o);
        items.push_back(json ? std::move(*json) : TJSONValue(nullptr));
      } else if (element.Kind() == TTypeKind::tkDynArray && element.IsEmpty()) {
        continue;
      } else {
        items.push_back(SerializeValue(element));
      }
    }
    return out;
  } catch (const std::exception& e) {
    if (index >= 0) throw EJsonSerializeError("Serialize Error -> Array[%d] (%s)", index, std::string(e.what()));
    throw EJsonSerializeError("Serialize Error -> Array (%s)", std::string(e.what()));
  }
}

// ---- Records ----

std::optional<TJSONValue> TRTTIJson::SerializeRecord(const rtl::TValue& aValue) {
  auto rec = aValue.TypeInfo() ? aValue.TypeInfo()->As<rtl::TRecordTypeInfo>() : nullptr;
  if (!rec) throw EJsonSerializeError("Serialize Error -> Record (Not a record)");
  return WriteRecord(*rec, aValue.GetReferenceToRawData());
}

std::optional<TJSONValue> TRTTIJson::WriteRecord(const rtl::TRecordTypeInfo& type, const void* data) {
  const rtl::TFieldInfo* field = nullptr;
  try {
    const rtl::TRecordTypeInfo* rec = &type;
    const std::string& typeName = rec->Name();
    if (Info()) InfoLine("Record " + typeName);
    // ExRecs is matched by the record's type name.
    if (Opts().ExRecs()->IndexOf(typeName) >= 0) {
      if (Info()) InfoLine("ExcludedRecord:  " + typeName);
      return std::nullopt;
    }
    // A GUID is handled before the depth scope, because its text adds no nesting.
    if (rec->IsGUID()) return rtl::GUIDToString(*static_cast<const rtl::TGUID*>(data));
    TDepthScope depth(fDepth);
    TJSONValue out = TJSONValue::object();
    for (const auto& f : rec->GetFields()) {
      field = f.get();
      try {
        if (Info()) InfoLine("record field " + f->Name());
        // ExFields is matched by field name alone, in every record type.
        if (Opts().ExFields()->IndexOf(f->Name()) >= 0) {
          if (Info()) InfoLine("ExcludedRecordField:  " + f->Name());
          continue;
        }
        AddMember(out, f->Name(), SerializeValue(f->GetRecordValue(data)));
      } catch (const std::exception&) {
        ErrorLine(typeName + ":  " + f->Name());
        if (Opts().IncErrors()) AddMember(out, f->Name(), "Serial Error");
      }
    }
    return out;
  } catch (const std::exception& e) {
    if (field)
      throw EJsonSerializeError("Serialize Error -> Record property \"%s\" (%s)", field->Name(),
                                std::string(e.what()));
    throw EJsonSerializeError("Serialize Error -> Record (%s)", std::string(e.what()));
  }
}

// ---- The checks writing and reading share ----

bool TRTTIJson::PassesLevel(rtl::TClass cls, const rtl::TPropertyInfo* p) const {
  // At the public level a property needs public or wider visibility and a public type. At the
  // published level it must be published, be the list property, or share its name with a published
  // property of the class.
  if (fSerializeLevel == slPublicProperty)
    return p->Visibility() >= rtl::TMemberVisibility::mvPublic && p->PropertyType()->IsPublicType();
  return p->IsPublished() || p->Name() == kList || cls->HasPublishedProperty(p->Name());
}

bool TRTTIJson::IsAllowed(const rtl::TPropertyInfo* p, const std::string& name,
                          const rtl::TValue* current, const std::string& tail) {
  if (Info()) {
    InfoLine("**** Checking: " + name);
    InfoLine("**** CurTail: " + tail + "." + name);
  }
  try {
    const TTypeKind kind = p->Kind();
    // Method and interface kinds are never written. ExProps is matched by the JSON name, which is
    // the custom name where one is set.
    if (kind == TTypeKind::tkMethod || kind == TTypeKind::tkInterface) return false;
    const tSerializeroptions& o = Opts();
    if (o.ExProps()->IndexOf(name) >= 0) return false;
    // Only an assigned object of a class held in ExClasses is refused; an unset object passes.
    if (current && current->Kind() == TTypeKind::tkClass) {
      const rtl::TObject* obj = current->AsObject();
      if (obj && o.ExClasses()->IndexOf(obj->ClassName()) >= 0) return false;
    }
    return true;
  } catch (const std::exception& e) {
    // A failing check refuses the property and logs its name together with the message.
    ErrorLine("xIsAllowed ERROR " + name + " " + e.what());
    return false;
  }
}

}  // namespace wisp
