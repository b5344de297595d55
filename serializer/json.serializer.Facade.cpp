// TJsonSerializer: JSON text in, JSON text out.

#include "serializer/json.serializer.h"

namespace wisp {

TJsonSerializer::TJsonSerializer(TSerializeLevel aSerializeLevel, bool aUseEnumNames,
                                 const rtl::TFormatSettings& aFormat)
    : fSerializeLevel(aSerializeLevel),
      fUseEnumNames(aUseEnumNames),
      fRTTIJson(std::make_unique<TRTTIJson>(aSerializeLevel, aUseEnumNames, aFormat)),
      fDefaultOptions(std::make_unique<tSerializeroptions>()) {
  // The engine gets the facade-owned default options at once, so logging and SetJS have a target
  // from the start; the options outlive the engine's use since both are owned here.
  fRTTIJson->SetO(fDefaultOptions.get());
}

TJsonSerializer::~TJsonSerializer() = default;

void TJsonSerializer::SetSerializeLevel(TSerializeLevel v) {
  // Each setter keeps the facade's copy and the engine's copy of the flag in step; the engine does
  // the actual reading and writing.
  fSerializeLevel = v;
  fRTTIJson->SetSerializeLevel(v);
}

void TJsonSerializer::SetUseEnumNames(bool v) {
  fUseEnumNames = v;
  fRTTIJson->SetUseEnumNames(v);
}

void TJsonSerializer::SetUseJsonCaseSense(bool v) {
  fUseJsonCaseSense = v;
  fRTTIJson->SetUseJsonCaseSense(v);
}

// ---- Reading ----

std::unique_ptr<rtl::TObject> TJsonSerializer::JsonToObject(rtl::TClass aType, const std::string& aJson) {
  TJSONValue doc;
  // Text that is not JSON at all yields nullptr rather than an error, while nesting that is too
  // deep raises.
  switch (ParseJson(aJson, doc)) {
    case TJsonParseResult::NotJson: return nullptr;
    case TJsonParseResult::TooDeep: throw EJsonDeserializeError("Not a valid Json");
    case TJsonParseResult::Ok: break;
  }
  // Arrays and scalars are refused as a root here; an empty object {} still gives nullptr, because
  // DeserializeClass creates nothing for it.
  if (!doc.is_object()) throw EJsonDeserializeError("Not a valid Json");
  return fRTTIJson->DeserializeClass(aType, &doc);
}

rtl::TObject* TJsonSerializer::JsonToObject(rtl::TObject* aObject, const std::string& aJson) {
  if (!aObject) throw EJsonDeserializeError("Object param cannot be null!");
  TJSONValue doc;
  // Unlike the class overload, every parse failure raises here, and the root may also be an array
  // (for a generic list) or null (which leaves the object unchanged).
  if (ParseJson(aJson, doc) != TJsonParseResult::Ok) throw EJsonDeserializeError("Not a valid Json");
  if (!doc.is_object() && !doc.is_array() && !doc.is_null()) throw EJsonDeserializeError("Not a valid Json");
  return fRTTIJson->DeserializeObject(aObject, &doc);
}

// ---- Writing ----

std::string TJsonSerializer::ObjectText(const rtl::TObject* aObject, bool aIndent, TJsonTextForm form,
                                        bool storeJS) {
  // ObjDone is emptied so entries from an earlier serialization play no part in this one.
  fRTTIJson->ClearObjDone();
  std::optional<TJSONValue> json = fRTTIJson->SerializeObject(aObject);
  // An engine result of nullopt is written as JSON null, so the text becomes "null".
  if (!json) json.emplace(nullptr);
  const TJSONValue& doc = *json;
  // With storeJS and attached options, the compact escaped text is stored via SetJS; when the
  // caller asked for exactly that form, it is returned without rendering again.
  if (storeJS && O()) {
    std::string compact = JsonToText(doc, TJsonTextForm::Escaped, false);
    O()->SetJS(compact);
    if (!aIndent && form == TJsonTextForm::Escaped) return compact;
  }
  return JsonToText(doc, form, aIndent);
}

std::string TJsonSerializer::ObjectToJson(const rtl::TObject* aObject, bool aIndent) {
  return ObjectText(aObject, aIndent, TJsonTextForm::Escaped, true);
}

std::string TJsonSerializer::ObjectToJsonString(const rtl::TObject* aObject, bool aIndent) {
  return ObjectText(aObject, aIndent, TJsonTextForm::Plain, false);
}

std::unique_ptr<TJSONValue> TJsonSerializer::ObjectToJsonObject(const rtl::TObject* aObject) {
  fRTTIJson->ClearObjDone();
  std::optional<TJSONValue> json = fRTTIJson->SerializeObject(aObject);
  // Unlike the text forms, a nullopt result gives nullptr here, not a JSON null.
  return json ? std::make_unique<TJSONValue>(std::move(*json)) : nullptr;
}

std::string TJsonSerializer::ValueText(const rtl::TValue& aValue, bool aIndent, TJsonTextForm form) {
  fRTTIJson->ClearObjDone();
  TJSONValue json = fRTTIJson->SerializeValue(aValue);
  // A discarded value marks a failed serialization and raises instead of giving text.
  if (json.is_discarded()) throw EJsonSerializerError("Error serializing TValue");
  return JsonToText(json, form, aIndent);
}

std::string TJsonSerializer::ValueToJson(const rtl::TValue& aValue, bool aIndent) {
  return ValueText(aValue, aIndent, TJsonTextForm::Escaped);
}

std::string TJsonSerializer::ValueToJsonString(const rtl::TValue& aValue, bool aIndent) {
  return ValueText(aValue, aIndent, TJsonTextForm::Plain);
}

}  // namespace wisp
