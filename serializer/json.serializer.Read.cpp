// Reading: objects, properties, records, arrays and generic lists from a
// JSON tree.

#include <memory>
#include <vector>

#include "rtl/Convert.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Generics.h"
#include "rtl/Guid.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"
#include "serializer/json.serializer.h"
#include "serializer/json.serializer.Internal.h"

namespace wisp {

using rtl::TTypeKind;
using namespace serializer_detail;

// The objects made while one value is read, freed unless the value is
// stored where they then belong.
class TRTTIJson::TCreated {
 public:
  // Ownership stays in items_; the raw pointer returned is what gets stored in an array, record or
  // list.
  rtl::TObject* Add(std::unique_ptr<rtl::TObject> o) {
    items_.push_back(std::move(o));
    return items_.back().get();
  }
  // The first n now belong to their receiver.
  void ReleaseFirst(std::size_t n) {
    // release() gives up ownership without deleting; n larger than the count is clamped, and items
    // past n stay owned and are deleted with this object.
    for (std::size_t i = 0; i < n && i < items_.size(); ++i) (void)items_[i].release();
  }
  // Called only after the value holding the objects has been stored, so a throwing setter leaves
  // them owned and freed.
  void Release() { ReleaseFirst(items_.size()); }

 private:
  // When a TCreated is destroyed before Release, for example while an exception unwinds, every
  // object still owned here is deleted.
  std::vector<std::unique_ptr<rtl::TObject>> items_;
};

namespace {

// These kinds keep a surrounding quote pair in DeserializeType; every other kind has one stripped.
bool IsStringKind(TTypeKind k) {
  return k == TTypeKind::tkString || k == TTypeKind::tkLString || k == TTypeKind::tkWString ||
         k == TTypeKind::tkUString;
}

bool IsIntegerKind(TTypeKind k) { return k == TTypeKind::tkInteger || k == TTypeKind::tkInt64; }

// Plain floats are parsed with these fixed settings, independent of fFormat, which only dates and
// times use.
const rtl::TFormatSettings& Invariant() {
  static const rtl::TFormatSettings settings = rtl::TFormatSettings::Invariant();
  return settings;
}

rtl::TValue ObjectValue(const rtl::TTypeInfo* type, rtl::TObject* o) {
  rtl::TValue v;
  // The bare pointer is stored under the given class type, the form setters and SetElement
  // receive.
  v.SetRaw<rtl::TObject*>(type, o);
  return v;
}

rtl::TValue FloatValue(const rtl::TTypeInfo* type, double d) {
  // Starting from the type's default value lets SetFloat write d in whatever form this float type
  // stores.
  rtl::TValue v = rtl::TValue::Default(type);
  static_cast<const rtl::TFloatTypeInfo*>(type)->SetFloat(v.GetReferenceToRawData(), d);
  return v;
}

// The ordinal of integer text for an integer type (UInt64 takes its whole range).
std::int64_t IntegerOf(const rtl::TOrdinalTypeInfo* type, std::string_view text) {
  // A UInt64 keeps its bit pattern in the int64 result, e.g. 18446744073709551615 comes back as
  // -1.
  if (type->OrdType() == rtl::TOrdType::otUQWord) {
    std::uint64_t u;
    if (rtl::TryStrToUInt64(text, u)) return static_cast<std::int64_t>(u);
  } else {
    std::int64_t i;
    if (rtl::TryStrToInt64(text, i)) return i;
  }
  // Reached when parsing failed, e.g. for "12a" or a number outside the 64-bit range.
  throw rtl::EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

void TRTTIJson::TypeError(const rtl::TObject* aObject, const rtl::TTypeInfo* type,
                          const std::string& message) const {
  // Every read error leaves in this one form, naming the object's class and the type; a null
  // object or type gives an empty text in its place.
  throw EJsonDeserializeError("Deserialize error type \"%s.%s\" : %s",
                              aObject ? aObject->ClassName() : std::string(),
                              type ? type->Name() : std::string(), message);
}

bool TRTTIJson::KeepsNullRecord(const rtl::TTypeInfo* type) const {
  // Only record types named in ExRecs may receive JSON null, which then leaves them as they were.
  return Opts().ExRecs()->IndexOf(type->Name()) >= 0;
}

const TJSONValue* TRTTIJson::GetJsonPairValueByName(const TJSONValue* aJson, std::string_view aName) const {
  if (!aJson || !aJson->is_object()) return nullptr;
  for (const auto& [name, value] : aJson->get_ref<const TJSONValue::object_t&>())
    if (fUseJsonCaseSense ? name == aName : rtl::SameText(name, aName)) return &value;
  return nullptr;
}

// ---- Objects ----

std::unique_ptr<rtl::TObject> TRTTIJson::DeserializeClass(rtl::TClass aType, const TJSONValue* aJson) {
  // null, {}, or a missing type create nothing and give nullptr.
  if (!aJson || aJson->is_null() || (aJson->is_object() && aJson->empty()) || !aType) return nullptr;
  std::unique_ptr<rtl::TObject> o;
  try {
    // Should reading throw, o still owns the new object and frees it as the exception leaves.
    o = aType->Create();
    DeserializeObject(o.get(), aJson);
  } catch (const std::exception& e) {
    // Any failure is rewrapped with the class name, so errors from nested objects show each
    // enclosing level.
    throw EJsonDeserializeError("Deserialize error class \"%s\" : %s", aType->ClassName(), std::string(e.what()));
  }
  return o;
}

rtl::TObject* TRTTIJson::DeserializeObject(rtl::TObject* aObject, const TJSONValue* aJson) {
  // The same empty inputs leave the given object untouched and return it.
  if (!aObject || !aJson || aJson->is_null() || (aJson->is_object() && aJson->empty())) return aObject;
  try {
    // A generic list is read from its "List" member or from a bare JSON array.
    if (IsGenericList(aObject)) {
      DeserializeList(aObject, std::string(kList), aJson);
      return aObject;
    }
    // A scalar or an array is no object's form.
    if (!aJson->is_object()) throw EJsonDeserializeError("Not a valid Json");
    // Properties are read in the order the class reports them, so a later property's setter sees
    // earlier ones already set.
    for (const rtl::TPropertyInfo* p : aObject->ClassType()->GetProperties()) ReadProperty(aObject, p, aJson);
  } catch (const std::exception& e) {
    throw EJsonDeserializeError("Deserialize error for object \"%s\" : %s", aObject->ClassName(),
                                std::string(e.what()));
  }
  return aObject;
}

void TRTTIJson::ReadProperty(rtl::TObject* aObject, const rtl::TPropertyInfo* p, const TJSONValue* aJson) {
  const rtl::TClass cls = aObject->ClassType();
  // The filters run in order: level, writability (the List property is exempt, since the list code
  // fills it without a setter), reference count, then IsAllowed.
  if (!PassesLevel(cls, p)) return;
  const std::string& name = p->Name();
  const bool isList = name == kList;
  if (!p->IsWritable() && !isList) return;
  if (IsRefCount(name)) return;
  const bool isObject = p->Kind() == TTypeKind::tkClass;
  rtl::TValue current;
  // A class property's current object is read first, so IsAllowed can see it and
  // ReadObjectProperty can reuse it.
  if (isObject && p->IsReadable()) p->GetValue(aObject, current);
  if (!IsAllowed(p, name, isObject ? &current : nullptr, std::string())) return;
  if (Info()) InfoLine(cls->ClassName() + ":  " + name);
  const std::string* jsonName = &name;
  // The attribute changes only the JSON key that is looked up; the property written is the same.
  if (auto custom = p->GetAttribute<TCustomNameProperty>()) jsonName = &custom->Name();

  if (isList) {
    DeserializeList(aObject, *jsonName, aJson);
  } else if (isObject) {
    ReadObjectProperty(aObject, p, *jsonName, current, aJson);
  } else if (IsGenericXArray(p->PropertyType()->Name())) {
    // The X-array record is read, updated and written back whole; an unreadable property starts
    // from the type's default.
    DeserializeXArray(aObject, p->IsReadable() ? p->GetValue(aObject) : rtl::TValue::Default(p->PropertyType()),
                      p, *jsonName, aJson);
  } else {
    DeserializeProperty(aObject, *jsonName, p, aJson);
  }
}

void TRTTIJson::ReadObjectProperty(rtl::TObject* aObject, const rtl::TPropertyInfo* p, const std::string& jsonName,
                                   const rtl::TValue& current, const TJSONValue* aJson) {
  rtl::TObject* value = current.AsObject();
  // An unset object property gets an instance whether or not the JSON names it.
  auto cls = p->PropertyType()->As<rtl::TClassInfo>();
  // A nil readable property gets a new instance even when the JSON lacks its key, so it is not nil
  // afterwards.
  if (!value && p->IsReadable() && cls && cls->HasConstructor()) {
    std::unique_ptr<rtl::TObject> fresh = cls->Create();
    value = fresh.get();
    StoreObject(aObject, p, std::move(fresh));
  }
  if (value && IsGenericList(value)) {
    // The list's member carries the property's exact name.
    const TJSONValue* member = nullptr;
    // This lookup uses exact case, whatever fUseJsonCaseSense says; a missing member gives nullptr
    // and leaves the list as it was.
    if (aJson->is_object())
      if (auto it = aJson->find(jsonName); it != aJson->end()) member = &*it;
    DeserializeList(value, std::string(kList), member);
    return;
  }
  DeserializeProperty(aObject, jsonName, p, aJson);
}

void TRTTIJson::StoreObject(rtl::TObject* aObject, const rtl::TPropertyInfo* p, std::unique_ptr<rtl::TObject> value) {
  // The setter takes the object over; should it fail, the object goes.
  p->SetValue(aObject, ObjectValue(p->PropertyType(), value.get()));
  (void)value.release();
}

rtl::TObject* TRTTIJson::DeserializeProperty(rtl::TObject* aObject, const std::string& aName,
                                             const rtl::TPropertyInfo* aProperty, const TJSONValue* aJson) {
  // A property with no member in the JSON keeps its value.
  const TJSONValue* member = GetJsonPairValueByName(aJson, aName);
  if (!member) return aObject;
  const rtl::TTypeInfo* type = aProperty->PropertyType();
  switch (type->Kind()) {
    case TTypeKind::tkClass: {
      // An existing object is filled in place; otherwise a new one is built and handed to the
      // setter, and null or {} builds none.
      rtl::TObject* current = aProperty->IsReadable() ? aProperty->GetValue(aObject).AsObject() : nullptr;
      if (current) DeserializeObject(current, member);
      else if (auto fresh = DeserializeClass(type->As<rtl::TClassInfo>(), member))
        StoreObject(aObject, aProperty, std::move(fresh));
      break;
    }
    case TTypeKind::tkRecord:
    case TTypeKind::tkDynArray: {
      // null leaves an array as it was; a record (a GUID too) it fails,
      // unless the record is one the writer leaves out so.
      if (member->is_null() && (type->Kind() == TTypeKind::tkDynArray || KeepsNullRecord(type))) break;
      // Objects created while building the array or record stay owned here until SetValue returns,
      // so a throwing setter frees them.
      TCreated created;
      rtl::TValue value;
      if (type->Kind() == TTypeKind::tkDynArray) {
        if (!member->is_array()) TypeError(aObject, type, "Not a JSON array");
        value = BuildArray(type, aObject, member, created);
      } else {
        // A record starts from its current value, so fields the JSON leaves out keep theirs.
        value = aProperty->IsReadable() ? aProperty->GetValue(aObject) : rtl::TValue::Default(type);
        value = FillRecord(value, aObject, *member, created);
      }
      aProperty->SetValue(aObject, value);
      created.Release();
      break;
    }
    default: {
      rtl::TValue value = ReadMember(aObject, type, *member);
      // An empty TValue (an unhandled kind, or "null" for a date) leaves the property unchanged.
      if (value.TypeInfo()) aProperty->SetValue(aObject, value);
      break;
    }
  }
  return aObject;
}

// ---- Scalars ----

rtl::TValue TRTTIJson::ReadMember(const rtl::TObject* aObject, const rtl::TTypeInfo* type, const TJSONValue& member) {
  const TTypeKind kind = type->Kind();
  // Strings are read from their decoded text, never from their escaped form.
  if (member.is_string()) return DeserializeType(aObject, kind, type, member.get_ref<const std::string&>());
  // Numbers go straight in where the text round would give the same value.
  if (member.is_number_integer() && IsIntegerKind(kind)) {
    auto ord = static_cast<const rtl::TOrdinalTypeInfo*>(type);
    const bool isUnsigned = member.is_number_unsigned();
    const std::uint64_t u = isUnsigned ? member.get<std::uint64_t>() : 0;
    const std::int64_t i = isUnsigned ? static_cast<std::int64_t>(u) : member.get<std::int64_t>();
    // A value fits only if its sign suits the type and, for signed types, InRange accepts it; e.g.
    // -1 for a UInt64, or 300 where the range ends lower, falls through to the text path.
    const bool fits = ord->OrdType() == rtl::TOrdType::otUQWord ? (isUnsigned || i >= 0)
                                                                : (!isUnsigned || i >= 0) && ord->InRange(i);
    if (fits) return rtl::TValue::FromOrdinal(type, i);
  } else if (member.is_number() && kind == TTypeKind::tkFloat &&
             static_cast<const rtl::TFloatTypeInfo*>(type)->Meaning() == rtl::TFloatMeaning::fmPlain) {
    // Only plain floats take a number directly; dates and times given as numbers go through their
    // text form.
    return FloatValue(type, member.get<double>());
  } else if (member.is_boolean() && kind == TTypeKind::tkEnumeration) {
    auto e = type->As<rtl::TEnumTypeInfo>();
    if (e && e->IsBoolean()) return rtl::TValue::FromOrdinal(type, member.get<bool>() ? 1 : 0);
  }
  // Everything else is parsed from its plain text, e.g. the number 5 for a string property becomes
  // "5".
  return DeserializeType(aObject, kind, type, JsonToText(member, TJsonTextForm::Plain, false));
}

rtl::TValue TRTTIJson::DeserializeType(const rtl::TObject* aObject, rtl::TTypeKind aType,
                                       const rtl::TTypeInfo* aTypeInfo, const std::string& aValue) {
  std::string_view text = aValue;
  // For non-string kinds one pair of quotes is stripped, so a quoted "42" reads as 42; string
  // kinds keep aValue whole.
  if (!IsStringKind(aType) && text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  try {
    switch (aType) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkInt64: {
        auto ord = static_cast<const rtl::TOrdinalTypeInfo*>(aTypeInfo);
        return rtl::TValue::FromOrdinal(aTypeInfo, IntegerOf(ord, text));
      }
      case TTypeKind::tkChar:
      case TTypeKind::tkWChar: {
        std::size_t i = 0;
        // Exactly one UTF-8 code point is required; an empty text or "ab" raises.
        const char32_t cp = text.empty() ? 0 : rtl::DecodeUTF8(text, i);
        if (text.empty() || i != text.size())
          throw rtl::EConvertError("'" + std::string(text) + "' is not a single character");
        return rtl::TValue::FromOrdinal(aTypeInfo, static_cast<std::int64_t>(cp));
      }
      case TTypeKind::tkEnumeration: {
        auto e = aTypeInfo->As<rtl::TEnumTypeInfo>();
        if (e && e->IsBoolean()) {
          bool b;
          if (!rtl::TryStrToBool(text, b))
            throw rtl::EConvertError("'" + std::string(text) + "' is not a valid boolean value");
          return rtl::TValue::FromOrdinal(aTypeInfo, b ? 1 : 0);
        }
        std::int64_t ordinal;
        // An enumeration accepts either an ordinal number or an element name; a negative result
        // from GetEnumValue means the name is unknown.
        if (!rtl::TryStrToInt64(text, ordinal)) {
          ordinal = e ? e->GetEnumValue(text) : -1;
          if (ordinal < 0)
            throw rtl::EConvertError("'" + std::string(text) + "' is not a value of " + aTypeInfo->Name());
        }
        // An ordinal outside the type is refused, never stored.
        return rtl::TValue::FromOrdinal(aTypeInfo, ordinal);
      }
      case TTypeKind::tkFloat: {
        auto f = static_cast<const rtl::TFloatTypeInfo*>(aTypeInfo);
        rtl::TDateTime dt;
        switch (f->Meaning()) {
          case rtl::TFloatMeaning::fmDateTime:
            // The text "null", in any case, gives an empty TValue, so the date property keeps its
            // value; the time case below has no such exception.
            if (rtl::SameText(text, "null")) return rtl::TValue();
            if (!rtl::TryISO8601ToDate(text, dt))
              throw rtl::EConvertError("'" + std::string(text) + "' is not a valid ISO 8601 date and time");
            return FloatValue(aTypeInfo, dt);
          case rtl::TFloatMeaning::fmDate:
            if (rtl::SameText(text, "null")) return rtl::TValue();
            if (!rtl::TryStrToDate(text, dt, fFormat))
              throw rtl::EConvertError("'" + std::string(text) + "' is not a valid date");
            return FloatValue(aTypeInfo, dt);
          case rtl::TFloatMeaning::fmTime:
            if (!rtl::TryStrToTime(text, dt, fFormat))
              throw rtl::EConvertError("'" + std::string(text) + "' is not a valid time");
            return FloatValue(aTypeInfo, dt);
          case rtl::TFloatMeaning::fmPlain:
            break;
        }
        double d;
        // The fixed settings make the parse independent of fFormat's separators.
        if (!rtl::TryStrToFloat(text, d, Invariant()))
          throw rtl::EConvertError("'" + std::string(text) + "' is not a valid floating point value");
        return FloatValue(aTypeInfo, d);
      }
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
      case TTypeKind::tkWString:
      case TTypeKind::tkUString: {
        rtl::TValue v = rtl::TValue::Default(aTypeInfo);
        // aValue is used here, not text, so the quote characters of a string value are kept.
        static_cast<const rtl::TStringTypeInfo*>(aTypeInfo)->SetText(v.GetReferenceToRawData(), aValue);
        return v;
      }
      case TTypeKind::tkSet: {
        rtl::TValue v = rtl::TValue::Default(aTypeInfo);
        static_cast<const rtl::TSetTypeInfo*>(aTypeInfo)->StringToSet(text, v.GetReferenceToRawData());
        return v;
      }
      default:
        // Kinds with no text form give an empty TValue, which callers skip.
        return rtl::TValue();
    }
  } catch (const std::exception& e) {
    // TypeError always throws, so control never runs off the end of this function.
    TypeError(aObject, aTypeInfo, e.what());
  }
}

// ---- Arrays ----

rtl::TValue TRTTIJson::DeserializeDynArray(const rtl::TTypeInfo* aTypeInfo, rtl::TObject* aObject,
                                           const TJSONValue* aJsonArray) {
  // As a standalone call the objects are released at once, since the returned array now holds
  // them.
  TCreated created;
  rtl::TValue out = BuildArray(aTypeInfo, aObject, aJsonArray, created);
  created.Release();
  return out;
}

rtl::TValue TRTTIJson::BuildArray(const rtl::TTypeInfo* aTypeInfo, rtl::TObject* aObject,
                                  const TJSONValue* aJsonArray, TCreated& created) {
  auto arr = aTypeInfo ? aTypeInfo->As<rtl::TDynArrayTypeInfo>() : nullptr;
  if (!arr) return rtl::TValue();
  const rtl::TTypeInfo* elementType = arr->ElementType();
  // A missing element type or a non-array input gives an empty array rather than an error.
  if (!elementType || !aJsonArray || !aJsonArray->is_array()) return arr->Create(0);
  // The array is sized to the JSON length first, so skipped elements keep their defaults, e.g. nil
  // for an object element.
  rtl::TValue out = arr->Create(aJsonArray->size());
  void* data = out.GetReferenceToRawData();
  std::size_t i = 0;
  for (const TJSONValue& element : *aJsonArray) {
    const std::size_t index = i++;
    switch (elementType->Kind()) {
      case TTypeKind::tkClass:
        // Non-object elements and {}, for which DeserializeClass returns nullptr, leave a nil
        // slot.
        if (element.is_object())
          if (auto o = DeserializeClass(elementType->As<rtl::TClassInfo>(), &element))
            arr->SetElement(data, index, ObjectValue(elementType, created.Add(std::move(o))));
        break;
      case TTypeKind::tkRecord:
        // A null record element raises unless its type is kept by ExRecs.
        if (element.is_null() && KeepsNullRecord(elementType)) break;
        if (!element.is_object()) TypeError(aObject, elementType, "Not a JSON object");
        arr->SetElement(data, index, FillRecord(rtl::TValue::Default(elementType), aObject, element, created));
        break;
      case TTypeKind::tkDynArray:
        if (element.is_array()) arr->SetElement(data, index, BuildArray(elementType, aObject, &element, created));
        break;
      // These kinds have no JSON form and stay at their defaults.
      case TTypeKind::tkMethod:
      case TTypeKind::tkInterface:
      case TTypeKind::tkClassRef:
      case TTypeKind::tkPointer:
      case TTypeKind::tkProcedure:
        break;
      default: {
        rtl::TValue v = ReadMember(aObject, elementType, element);
        if (v.TypeInfo()) arr->SetElement(data, index, v);
        break;
      }
    }
  }
  return out;
}

// ---- Records ----

rtl::TValue TRTTIJson::DeserializeRecord(const rtl::TValue& aRecord, rtl::TObject* aObject, const TJSONValue* aJson) {
  if (!aJson) return aRecord;
  TCreated created;
  rtl::TValue out = FillRecord(aRecord, aObject, *aJson, created);
  created.Release();
  return out;
}

rtl::TValue TRTTIJson::FillRecord(const rtl::TValue& aRecord, rtl::TObject* aObject, const TJSONValue& aJson,
                                  TCreated& created) {
  auto rec = aRecord.TypeInfo() ? aRecord.TypeInfo()->As<rtl::TRecordTypeInfo>() : nullptr;
  if (!rec) return aRecord;
  // The work is done on a copy; the caller stores the returned record.
  rtl::TValue out = aRecord;
  void* data = out.GetReferenceToRawData();
  if (rec->IsGUID()) {
    // A GUID is written as its braced text, also inside other records.
    rtl::TGUID guid;
    // A GUID must be a string that TryStringToGUID accepts; any other value raises.
    if (!aJson.is_string() || !rtl::TryStringToGUID(aJson.get_ref<const std::string&>(), guid))
      TypeError(aObject, rec, "'" + JsonToText(aJson, TJsonTextForm::Plain, false) + "' is not a valid GUID");
    *static_cast<rtl::TGUID*>(data) = guid;
    return out;
  }
  if (!aJson.is_object()) TypeError(aObject, rec, "Not a JSON object");
  for (const auto& f : rec->GetFields()) {
    const TJSONValue* member = GetJsonPairValueByName(&aJson, f->Name());
    // Fields missing from the JSON keep their current values.
    if (!member) continue;
    const rtl::TTypeInfo* type = f->FieldType();
    switch (type->Kind()) {
      case TTypeKind::tkClass: {
        // null leaves an object field as it was, while a null record field fails unless kept by
        // ExRecs.
        if (member->is_null()) break;
        if (!member->is_object()) TypeError(aObject, type, "Not a JSON object");
        if (rtl::TObject* current = f->GetRecordValue(data).AsObject()) {
          DeserializeObject(current, member);
        } else if (auto o = DeserializeClass(type->As<rtl::TClassInfo>(), member)) {
          rtl::TObject* raw = o.get();
          f->SetRecordValue(data, ObjectValue(type, raw));
          // The record holds only the raw pointer; ownership stays with created until the caller
          // has stored the record.
          created.Add(std::move(o));
        }
        break;
      }
      case TTypeKind::tkRecord:
        // Nested records are filled from their current value, so null is passed on and raises in
        // FillRecord.
        if (!member->is_null() || !KeepsNullRecord(type))
          f->SetRecordValue(data, FillRecord(f->GetRecordValue(data), aObject, *member, created));
        break;
      case TTypeKind::tkDynArray:
        if (member->is_null()) break;
        if (!member->is_array()) TypeError(aObject, type, "Not a JSON array");
        f->SetRecordValue(data, BuildArray(type, aObject, member, created));
        break;
      default: {
        rtl::TValue v = ReadMember(aObject, type, *member);
        if (v.TypeInfo()) f->SetRecordValue(data, v);
        break;
      }
    }
  }
  return out;
}

// ---- Generic lists ----

rtl::TObject* TRTTIJson::DeserializeList(rtl::TObject* aObject, const std::string& aName, const TJSONValue* aJson) {
  if (!aObject) return aObject;
  // The element type comes from the List property; a class without one is left unchanged.
  const rtl::TPropertyInfo* listProp = aObject->ClassType()->GetProperty(kList);
  if (!listProp || !aJson || aJson->is_null()) return aObject;
  const TJSONValue* array = nullptr;
  if (aJson->is_object()) {
    // The named member is tried first; without it the JSON itself must be an array, e.g. a bare
    // [1,2] given for the whole list.
    array = GetJsonPairValueByName(aJson, aName);
    if (array && !array->is_array()) throw EJsonDeserializeError("Not valid value for \"%s\" List", aName);
  }
  if (!array) {
    if (!aJson->is_array()) throw EJsonDeserializeError("Not valid value for \"%s\" List", aName);
    array = aJson;
  }

  TCreated created;
  rtl::TValue items = BuildArray(listProp->PropertyType(), aObject, array, created);
  auto arr = items.TypeInfo() ? items.TypeInfo()->As<rtl::TDynArrayTypeInfo>() : nullptr;
  if (!arr) return aObject;
  const void* data = items.GetReferenceToRawData();
  // Unset elements ({} and null) are no items: a list never holds them.
  std::vector<rtl::TValue> values;
  for (std::size_t i = 0, n = arr->Length(data); i < n; ++i) {
    rtl::TValue v = arr->GetElement(data, i);
    // nil objects from {} or null elements are dropped; every other value, zeros included, is
    // kept.
    if (!(v.Kind() == TTypeKind::tkClass && !v.AsObject())) values.push_back(std::move(v));
  }
  // When nothing usable is left, the list keeps its current contents instead of being cleared.
  if (values.empty()) return aObject;

  if (GetGenericListType(aObject) == TGenericListType::gtxListString) {
    // A string list is refilled as text; objects in created are not released, so they are freed on
    // return.
    auto strings = dynamic_cast<rtl::TStrings*>(aObject);
    if (!strings) return aObject;
    strings->Clear();
    for (const rtl::TValue& v : values) strings->Add(v.AsString());
    return aObject;
  }
  auto list = dynamic_cast<rtl::IValueList*>(aObject);
  if (!list) return aObject;
  // Existing items go first; if adding throws, as many created objects as items were added are
  // released before rethrowing, and the rest are freed.
  list->ClearItems();
  std::size_t added = 0;
  try {
    for (const rtl::TValue& v : values) {
      list->AddItemValue(v);
      ++added;
    }
  } catch (...) {
    created.ReleaseFirst(added);
    throw;
  }
  created.Release();
  return aObject;
}

void TRTTIJson::DeserializeXArray(rtl::TObject* Instance, const rtl::TValue& aRecord,
                                  const rtl::TPropertyInfo* aProperty, const std::string& aPropertyName,
                                  const TJSONValue* aJson) {
  rtl::TValue record = aRecord;
  TCreated created;
  auto rec = record.TypeInfo() ? record.TypeInfo()->As<rtl::TRecordTypeInfo>() : nullptr;
  // The elements live in the record's fArray field; without a dynamic-array field of that name,
  // the record is written back unchanged.
  const rtl::TFieldInfo* items = rec ? rec->GetField(kXArrayField) : nullptr;
  const TJSONValue* member = GetJsonPairValueByName(aJson, aPropertyName);
  if (items && items->Kind() == TTypeKind::tkDynArray && member)
    items->SetRecordValue(record.GetReferenceToRawData(), BuildArray(items->FieldType(), Instance, member, created));
  // The setter runs even when the JSON lacks the member, so the record is always written back.
  aProperty->SetValue(Instance, record);
  // Release comes after the setter, so objects are freed if SetValue throws.
  created.Release();
}

}  // namespace wisp
