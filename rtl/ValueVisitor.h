#pragma once

// One dispatch over the kinds of a described value. Code that turns values
// into text, JSON or wire fields derives from TValueVisitor, overrides the
// kinds it treats in its own way and lets the rest fall to VisitOther; it
// never switches over TTypeKind itself.

#include <cstdint>
#include <string>

#include "rtl/TypeInfo.h"

namespace rtl {

class Variant;
class TValue;
class TVariantTypeInfo;

class TValueVisitor {
 public:
  virtual ~TValueVisitor();

  // The value is handed over decoded, with its type for names and members.
  // Every method not overridden calls VisitOther.
  virtual void VisitEmpty();  // a TValue that holds nothing
  // tkInteger, tkInt64; an unsigned 64-bit value arrives as its bit pattern
  // (type.OrdType() is otUQWord).
  virtual void VisitInteger(std::int64_t value, const TOrdinalTypeInfo& type);
  // tkChar, tkWChar, as UTF-8 text (a copy of its own: take it by moving).
  virtual void VisitChar(std::string text, const TOrdinalTypeInfo& type);
  // tkEnumeration, Boolean included (type.IsBoolean()).
  virtual void VisitEnumeration(std::int64_t ordinal, const TEnumTypeInfo& type);
  virtual void VisitFloat(double value, const TFloatTypeInfo& type);
  // Every string kind, as UTF-8 text (a copy of its own: take it by moving).
  virtual void VisitString(std::string text, const TStringTypeInfo& type);
  virtual void VisitSet(const void* set, const TSetTypeInfo& type);
  virtual void VisitObject(TObject* object, const TClassInfo& type);  // object may be null
  virtual void VisitClassRef(TClass cls, const TClassRefTypeInfo& type);
  virtual void VisitMethod(const void* event, const TMethodTypeInfo& type);
  virtual void VisitVariant(const Variant& value, const TVariantTypeInfo& type);
  // tkRecord and tkMRecord.
  virtual void VisitRecord(const void* record, const TRecordTypeInfo& type);
  virtual void VisitDynArray(const void* array, const TDynArrayTypeInfo& type);
  virtual void VisitStaticArray(const void* array, const TArrayTypeInfo& type);
  // Pointers, interfaces and procedure references.
  virtual void VisitReference(const void* address, const TReferenceTypeInfo& type);
  // What an override did not take; by default nothing. CurrentType() and
  // CurrentData() tell which value it is (null type for an empty TValue).
  virtual void VisitOther();

 protected:
  const TTypeInfo* CurrentType() const { return type_; }
  const void* CurrentData() const { return data_; }

 private:
  friend void VisitValue(const TTypeInfo* type, const void* data, TValueVisitor& visitor);
  struct TCurrent;
  const TTypeInfo* type_ = nullptr;
  const void* data_ = nullptr;
};

// Calls the one method of visitor that fits the value's kind.
void VisitValue(const TValue& value, TValueVisitor& visitor);
// The same for a value of type stored at data (a null type is empty).
void VisitValue(const TTypeInfo* type, const void* data, TValueVisitor& visitor);

// The plain text form of a value, as TValue::ToString gives it: "42",
// "mdAuto", "[a,b]", "(TFoo @ 00007F...)", "(empty)".
std::string ValueText(const TTypeInfo* type, const void* data);

}  // namespace rtl
