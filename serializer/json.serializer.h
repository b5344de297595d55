#pragma once

// The RTTI JSON serializer: turns objects into JSON and fills objects from
// JSON, driven by the type description of their classes. TJsonSerializer is
// the facade callers use; TRTTIJson is the engine that walks objects,
// values, records, arrays and generic lists in both directions and consults
// a tSerializeroptions at every step.
//
//   TJsonSerializer s(slPublishedProperty, true);
//   std::string text = s.ObjectToJson(obj, false);   // compact, escaped
//   s.JsonToObject(obj, text);                       // fills obj back
//
// Ownership: objects the reader creates belong to whatever receives them.
// A property setter of object type is handed the new object and owns it
// from then on (as does an owning list); a setter taking an array of
// objects owns its elements; JsonToObject(aType, ...) gives the caller the
// new object.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rtl/FormatSettings.h"
#include "rtl/Object.h"
#include "rtl/Value.h"
#include "serializer/json.serializer.Text.h"
#include "serializer/json.serializeroptions.h"

namespace wisp {

enum class TSerializeLevel : std::uint8_t { slPublicProperty, slPublishedProperty };
RTL_ENUM(TSerializeLevel, "json.serializer", slPublicProperty, slPublishedProperty)
inline constexpr TSerializeLevel slPublicProperty = TSerializeLevel::slPublicProperty;
inline constexpr TSerializeLevel slPublishedProperty = TSerializeLevel::slPublishedProperty;

// ---- Attributes that steer the serializer per property ----

// The property is not written (reading ignores this).
class TNotSerializableProperty : public rtl::TCustomAttribute {};

// A member "#Comment#->" + JSON name with this text is written before the
// property's own member.
class TCommentProperty : public rtl::TCustomAttribute {
 public:
  explicit TCommentProperty(std::string aComment) : fComment(std::move(aComment)) {}
  const std::string& Comment() const { return fComment; }

 private:
  std::string fComment;
};

// The property's JSON member name, in both directions.
class TCustomNameProperty : public rtl::TCustomAttribute {
 public:
  explicit TCustomNameProperty(std::string aName) : fName(std::move(aName)) {}
  const std::string& Name() const { return fName; }

 private:
  std::string fName;
};

// ---- Failures ----

// Raised while writing.
class EJsonSerializeError : public rtl::Exception {
 public:
  using Exception::Exception;
};
// Raised while reading.
class EJsonDeserializeError : public rtl::Exception {
 public:
  using Exception::Exception;
};
// Raised by the facade's value operations.
class EJsonSerializerError : public rtl::Exception {
 public:
  using Exception::Exception;
};

// ---- The engine ----

class TRTTIJson {
 public:
  enum class TGenericListType { gtNone, gtObjectList, gtxlistobject, gtxListString, gtXList, gtList };

  // Lookup ignores letter case until UseJsonCaseSense is set. Date-only and
  // time-only values are written and read with the date and time formats of
  // aFormat.
  TRTTIJson(TSerializeLevel aSerializeLevel, bool aUseEnumNames,
            const rtl::TFormatSettings& aFormat = rtl::FormatSettings);
  ~TRTTIJson();
  TRTTIJson(const TRTTIJson&) = delete;
  TRTTIJson& operator=(const TRTTIJson&) = delete;

  // ---- Writing. A failure in one property or record field becomes a log
  // line (and, with IncErrors, an error member); other failures raise
  // EJsonSerializeError.

  // A JSON object (a JSON array for a generic list); nothing for no object,
  // for an object already written under Unique, and for an object that is
  // being written further up (a cycle).
  std::optional<TJSONValue> SerializeObject(const rtl::TObject* aObject);
  // Any value; null where a kind has no JSON form of its own.
  TJSONValue SerializeValue(const rtl::TValue& aValue);
  // The first aMaxElements elements (all for -1); unset objects and empty
  // nested arrays are left out.
  TJSONValue SerializeDynArray(const rtl::TValue& aValue, int aMaxElements = -1);
  // A JSON object of the fields, a GUID's braced text, or nothing for a
  // record type ExRecs holds.
  std::optional<TJSONValue> SerializeRecord(const rtl::TValue& aValue);

  // ---- Reading. Failures raise EJsonDeserializeError, nested from the
  // outside in (class, object, type). aJson may be null (no JSON).

  // A new object filled from aJson; none for no JSON, null or {}.
  std::unique_ptr<rtl::TObject> DeserializeClass(rtl::TClass aType, const TJSONValue* aJson);
  // Fills aObject (a generic list from an array) and returns it.
  rtl::TObject* DeserializeObject(rtl::TObject* aObject, const TJSONValue* aJson);
  // Fills one property from aJson's member aName.
  rtl::TObject* DeserializeProperty(rtl::TObject* aObject, const std::string& aName,
                                    const rtl::TPropertyInfo* aProperty, const TJSONValue* aJson);
  // A scalar of aTypeInfo from its text; empty where the text gives no value
  // (a null date, a variant, ...).
  rtl::TValue DeserializeType(const rtl::TObject* aObject, rtl::TTypeKind aType,
                              const rtl::TTypeInfo* aTypeInfo, const std::string& aValue);
  // A new array of type aTypeInfo; objects in it belong to the caller.
  rtl::TValue DeserializeDynArray(const rtl::TTypeInfo* aTypeInfo, rtl::TObject* aObject,
                                  const TJSONValue* aJsonArray);
  // aRecord filled from the members of aJson.
  rtl::TValue DeserializeRecord(const rtl::TValue& aRecord, rtl::TObject* aObject, const TJSONValue* aJson);
  // Replaces a generic list's items with those of the array (aJson itself, or
  // its member aName); an empty array leaves the list as it was.
  rtl::TObject* DeserializeList(rtl::TObject* aObject, const std::string& aName, const TJSONValue* aJson);
  void DeserializeXArray(rtl::TObject* Instance, const rtl::TValue& aRecord,
                         const rtl::TPropertyInfo* aProperty, const std::string& aPropertyName,
                         const TJSONValue* aJson);
  // The member aName of aJson by the case rule; null when none.
  const TJSONValue* GetJsonPairValueByName(const TJSONValue* aJson, std::string_view aName) const;

  static bool IsGenericList(const rtl::TObject* aObject);
  static bool IsGenericXArray(std::string_view aClassName);
  static TGenericListType GetGenericListType(const rtl::TObject* aObject);

  // Forgets the objects written so far (each facade write starts so).
  void ClearObjDone();

  tSerializeroptions* O() const { return fO; }
  void SetO(tSerializeroptions* v) { fO = v; }
  bool UseEnumNames() const { return fUseEnumNames; }
  void SetUseEnumNames(bool v) { fUseEnumNames = v; }
  bool UseJsonCaseSense() const { return fUseJsonCaseSense; }
  void SetUseJsonCaseSense(bool v) { fUseJsonCaseSense = v; }
  TSerializeLevel SerializeLevel() const { return fSerializeLevel; }
  void SetSerializeLevel(TSerializeLevel v) { fSerializeLevel = v; }

 private:
  class TCreated;
  class TValueWriter;
  struct TPathScope;
  struct TDepthScope;

  // The options in use: fO, or the defaults when there is none.
  const tSerializeroptions& Opts() const;
  bool Info() const { return fO && fO->LogInfo(); }
  void InfoLine(const std::string& s);
  void ErrorLine(const std::string& s);
  bool PassesLevel(rtl::TClass cls, const rtl::TPropertyInfo* p) const;
  bool IsAllowed(const rtl::TPropertyInfo* p, const std::string& name, const rtl::TValue* current,
                 const std::string& tail);
  void WriteProperty(const rtl::TObject* aObject, const rtl::TPropertyInfo* p, const std::string& tail,
                     TJSONValue& out);
  std::optional<TJSONValue> WriteMemberValue(const rtl::TValue& value);
  TJSONValue WriteArray(const rtl::TDynArrayTypeInfo& type, const void* data, int aMaxElements);
  std::optional<TJSONValue> WriteRecord(const rtl::TRecordTypeInfo& type, const void* data);

  void ReadProperty(rtl::TObject* aObject, const rtl::TPropertyInfo* p, const TJSONValue* aJson);
  rtl::TValue ReadMember(const rtl::TObject* aObject, const rtl::TTypeInfo* type, const TJSONValue& member);
  void ReadObjectProperty(rtl::TObject* aObject, const rtl::TPropertyInfo* p, const std::string& jsonName,
                          const rtl::TValue& current, const TJSONValue* aJson);
  void StoreObject(rtl::TObject* aObject, const rtl::TPropertyInfo* p, std::unique_ptr<rtl::TObject> value);
  rtl::TValue BuildArray(const rtl::TTypeInfo* aTypeInfo, rtl::TObject* aObject,
                         const TJSONValue* aJsonArray, TCreated& created);
  rtl::TValue FillRecord(const rtl::TValue& aRecord, rtl::TObject* aObject, const TJSONValue& aJson,
                         TCreated& created);
  [[noreturn]] void TypeError(const rtl::TObject* aObject, const rtl::TTypeInfo* type,
                              const std::string& message) const;
  // A null where a record of this type belongs is how the writer writes a
  // type ExRecs holds: the value stays as it is. Any other null fails.
  bool KeepsNullRecord(const rtl::TTypeInfo* type) const;

  TSerializeLevel fSerializeLevel;
  bool fUseEnumNames;
  bool fUseJsonCaseSense = false;
  std::unordered_map<const rtl::TObject*, bool> ObjDone;
  tSerializeroptions* fO = nullptr;  // not owned
  std::string co;
  std::unordered_map<const rtl::TObject*, std::string> OT;
  rtl::TFormatSettings fFormat;
  // The objects being written, outermost first: a cycle ends where an
  // object meets itself.
  std::vector<const rtl::TObject*> fWriting;
  // The JSON nesting being written: bounded like the reader's, so that
  // whatever is written can be read back.
  int fDepth = 0;
};

// ---- The facade ----

class ISerializer {
 public:
  virtual ~ISerializer() = default;
  virtual std::unique_ptr<rtl::TObject> JsonToObject(rtl::TClass aType, const std::string& aJson) = 0;
  virtual rtl::TObject* JsonToObject(rtl::TObject* aObject, const std::string& aJson) = 0;
  virtual std::string ObjectToJson(const rtl::TObject* aObject, bool aIndent) = 0;
  virtual std::string ValueToJson(const rtl::TValue& aValue, bool aIndent) = 0;
};

class TJsonSerializer : public ISerializer {
 public:
  TJsonSerializer(TSerializeLevel aSerializeLevel = slPublishedProperty, bool aUseEnumNames = true,
                  const rtl::TFormatSettings& aFormat = rtl::FormatSettings);
  ~TJsonSerializer() override;
  TJsonSerializer(const TJsonSerializer&) = delete;
  TJsonSerializer& operator=(const TJsonSerializer&) = delete;

  // A new object of aType; none for text that is not JSON, for null and {}.
  // Raises EJsonDeserializeError "Not a valid Json" for any other JSON value
  // than an object.
  std::unique_ptr<rtl::TObject> JsonToObject(rtl::TClass aType, const std::string& aJson) override;
  template <class T>
  std::unique_ptr<T> JsonToObject(const std::string& aJson) {
    std::unique_ptr<rtl::TObject> o = JsonToObject(T::StaticClass(), aJson);
    return std::unique_ptr<T>(static_cast<T*>(o.release()));
  }
  // Fills aObject; a top-level array fills a generic list. Raises
  // EJsonDeserializeError for no object, text that is not JSON and a scalar.
  rtl::TObject* JsonToObject(rtl::TObject* aObject, const std::string& aJson) override;
  // Compact escaped text (indented on request); also stored in O's JS.
  // No object gives "null".
  std::string ObjectToJson(const rtl::TObject* aObject, bool aIndent) override;
  // The tree; null for no object.
  std::unique_ptr<TJSONValue> ObjectToJsonObject(const rtl::TObject* aObject);
  // Compact plain text (indented on request); JS is left alone.
  std::string ObjectToJsonString(const rtl::TObject* aObject, bool aIndent);
  std::string ValueToJson(const rtl::TValue& aValue, bool aIndent) override;
  std::string ValueToJsonString(const rtl::TValue& aValue, bool aIndent);

  // The engine's options; an assigned object stays with its creator.
  tSerializeroptions* O() const { return fRTTIJson->O(); }
  void SetO(tSerializeroptions* v) { fRTTIJson->SetO(v); }
  TSerializeLevel SerializeLevel() const { return fSerializeLevel; }
  void SetSerializeLevel(TSerializeLevel v);
  bool UseEnumNames() const { return fUseEnumNames; }
  void SetUseEnumNames(bool v);
  bool UseJsonCaseSense() const { return fUseJsonCaseSense; }
  void SetUseJsonCaseSense(bool v);
  TRTTIJson& Engine() const { return *fRTTIJson; }

 private:
  std::string ValueText(const rtl::TValue& aValue, bool aIndent, TJsonTextForm form);
  std::string ObjectText(const rtl::TObject* aObject, bool aIndent, TJsonTextForm form, bool storeJS);

  TSerializeLevel fSerializeLevel;
  bool fUseEnumNames;
  bool fUseJsonCaseSense = false;
  std::unique_ptr<TRTTIJson> fRTTIJson;
  std::unique_ptr<tSerializeroptions> fDefaultOptions;
};

}  // namespace wisp
