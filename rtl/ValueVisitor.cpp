/*
 * Routes a value, given as a type description plus a pointer to its storage, to exactly one typed
 * method of a TValueVisitor. VisitValue records the type and data as the visitor's current value
 * for the length of the call, then Dispatch reads the kind, casts the description, decodes the
 * storage and calls the matching Visit method. Kinds that are not handled, or whose description is
 * not of the expected class, end in VisitOther. TTextVisitor builds on this to give ValueText its
 * plain text form, and ValueText skips the visit entirely for strings.
 */
#include "rtl/ValueVisitor.h"

#include "rtl/Convert.h"
#include "rtl/Event.h"
#include "rtl/Object.h"
#include "rtl/Text.h"
#include "rtl/Value.h"
#include "rtl/Variant.h"

namespace rtl {

TValueVisitor::~TValueVisitor() = default;

// Each default forwards to VisitOther, so a visitor that overrides only VisitOther still receives
// every kind there.
void TValueVisitor::VisitEmpty() { VisitOther(); }
void TValueVisitor::VisitInteger(std::int64_t, const TOrdinalTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitChar(std::string, const TOrdinalTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitEnumeration(std::int64_t, const TEnumTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitFloat(double, const TFloatTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitString(std::string, const TStringTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitSet(const void*, const TSetTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitObject(TObject*, const TClassInfo&) { VisitOther(); }
void TValueVisitor::VisitClassRef(TClass, const TClassRefTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitMethod(const void*, const TMethodTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitVariant(const Variant&, const TVariantTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitRecord(const void*, const TRecordTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitDynArray(const void*, const TDynArrayTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitStaticArray(const void*, const TArrayTypeInfo&) { VisitOther(); }
void TValueVisitor::VisitReference(const void*, const TReferenceTypeInfo&) { VisitOther(); }
// The base does nothing, so a visitor with no overrides silently ignores every value.
void TValueVisitor::VisitOther() {}

namespace {

// A narrow char's ordinal becomes one byte, e.g. 65 gives "A". A wide char's ordinal is taken as
// one UTF-16 code unit and converted to UTF-8, so 0xE9 gives the two bytes of "é".
std::string CharText(const TOrdinalTypeInfo& type, std::int64_t v) {
  if (type.Kind() == TTypeKind::tkChar) return std::string(1, static_cast<char>(v));
  return UTF16ToUTF8(std::u16string(1, static_cast<char16_t>(v)));
}

// Only called with a non-null type, which VisitValue guarantees.
void Dispatch(const TTypeInfo& type, const void* data, TValueVisitor& v) {
  switch (type.Kind()) {
    // The frequent kinds are described by one class each (ordinals, floats,
    // strings, classes), so the kind alone allows the cast; the rest are
    // checked.
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64: {
      const auto& t = static_cast<const TOrdinalTypeInfo&>(type);
      return v.VisitInteger(t.GetOrdinal(data), t);
    }
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar: {
      const auto& t = static_cast<const TOrdinalTypeInfo&>(type);
      return v.VisitChar(CharText(t, t.GetOrdinal(data)), t);
    }
    case TTypeKind::tkEnumeration: {
      const auto& t = static_cast<const TEnumTypeInfo&>(type);
      return v.VisitEnumeration(t.GetOrdinal(data), t);
    }
    case TTypeKind::tkFloat: {
      const auto& t = static_cast<const TFloatTypeInfo&>(type);
      return v.VisitFloat(t.GetFloat(data), t);
    }
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
    case TTypeKind::tkUString: {
      const auto& t = static_cast<const TStringTypeInfo&>(type);
      return v.VisitString(t.GetText(data), t);
    }
    case TTypeKind::tkSet:
      // As yields null when the description is not of the expected class; the case then breaks and
      // the value falls to VisitOther below.
      if (auto* t = type.As<TSetTypeInfo>()) return v.VisitSet(data, *t);
      break;
    case TTypeKind::tkClass:
      // For a class, data is the slot holding the object pointer, so it is read through one level
      // of indirection; the pointer may be null.
      return v.VisitObject(*static_cast<TObject* const*>(data), static_cast<const TClassInfo&>(type));
    case TTypeKind::tkClassRef:
      if (auto* t = type.As<TClassRefTypeInfo>()) return v.VisitClassRef(*static_cast<const TClass*>(data), *t);
      break;
    case TTypeKind::tkMethod:
      if (auto* t = type.As<TMethodTypeInfo>()) return v.VisitMethod(data, *t);
      break;
    case TTypeKind::tkVariant:
      if (auto* t = type.As<TVariantTypeInfo>()) return v.VisitVariant(*static_cast<const Variant*>(data), *t);
      break;
    case TTypeKind::tkRecord:
    case TTypeKind::tkMRecord:
      if (auto* t = type.As<TRecordTypeInfo>()) return v.VisitRecord(data, *t);
      break;
    case TTypeKind::tkDynArray:
      if (auto* t = type.As<TDynArrayTypeInfo>()) return v.VisitDynArray(data, *t);
      break;
    case TTypeKind::tkArray:
      if (auto* t = type.As<TArrayTypeInfo>()) return v.VisitStaticArray(data, *t);
      break;
    case TTypeKind::tkInterface:
    case TTypeKind::tkPointer:
    case TTypeKind::tkProcedure:
      // The visitor gets the address that t->Address reads from the slot, not the slot itself, so
      // VisitReference can test that address for null directly.
      if (auto* t = type.As<TReferenceTypeInfo>()) return v.VisitReference(t->Address(data), *t);
      break;
    case TTypeKind::tkUnknown:
      break;
  }
  // Reached for tkUnknown and for every checked kind whose As cast failed.
  v.VisitOther();
}

// Fixed width of 16 hex digits whatever the pointer's value.
std::string PointerText(const void* p) { return IntToHex(reinterpret_cast<std::uintptr_t>(p), 16); }

// Fills text with a one-line rendering; placeholders in parentheses mark values that have no
// literal form.
class TTextVisitor final : public TValueVisitor {
 public:
  std::string text;

  void VisitEmpty() override { text = "(empty)"; }
  // An otUQWord value arrives as its signed bit pattern and is printed unsigned, so -1 shows as
  // 18446744073709551615.
  void VisitInteger(std::int64_t v, const TOrdinalTypeInfo& type) override {
    text = type.OrdType() == TOrdType::otUQWord ? std::to_string(static_cast<std::uint64_t>(v))
                                                : std::to_string(v);
  }
  void VisitChar(std::string s, const TOrdinalTypeInfo&) override { text = std::move(s); }
  void VisitEnumeration(std::int64_t ordinal, const TEnumTypeInfo& type) override {
    text = type.GetEnumName(ordinal);
    // An ordinal that GetEnumName returns no name for shows as its number, e.g. "7".
    if (text.empty()) text = std::to_string(ordinal);
  }
  void VisitFloat(double v, const TFloatTypeInfo& type) override { text = detail::FloatText(v, type.Meaning()); }
  void VisitString(std::string s, const TStringTypeInfo&) override { text = std::move(s); }
  void VisitSet(const void* set, const TSetTypeInfo& type) override { text = type.SetToString(set, true); }
  void VisitObject(TObject* o, const TClassInfo&) override {
    text = o ? "(" + o->ClassName() + " @ " + PointerText(o) + ")" : "(empty)";
  }
  void VisitClassRef(TClass c, const TClassRefTypeInfo&) override { text = c ? c->Name() : "(empty)"; }
  // An unassigned event shows as empty; an assigned one without a known method name shows the
  // address of its data part.
  void VisitMethod(const void* event, const TMethodTypeInfo& type) override {
    if (!type.IsAssigned(event)) {
      text = "(empty)";
      return;
    }
    text = type.MethodName(event);
    if (text.empty()) text = "(method @ " + PointerText(type.GetData(event)) + ")";
  }
  void VisitVariant(const Variant& v, const TVariantTypeInfo&) override {
    // Arrays and error variants are handled here because VarToStr goes through AsString, which
    // throws for those types.
    if (v.IsArray()) text = "(array)";
    else if (v.VarType() == TVarType::varError) text = "(error)";
    else text = VarToStr(v);
  }
  void VisitRecord(const void*, const TRecordTypeInfo&) override { text = "(record)"; }
  void VisitDynArray(const void* array, const TDynArrayTypeInfo& type) override {
    // Only the length is shown, never the elements.
    text = "(dynamic array of " + std::to_string(type.Length(array)) + ")";
  }
  void VisitStaticArray(const void*, const TArrayTypeInfo&) override { text = "(array)"; }
  void VisitReference(const void* p, const TReferenceTypeInfo& type) override {
    if (!p) text = "(empty)";
    else if (type.Kind() == TTypeKind::tkPointer) text = "(pointer @ " + PointerText(p) + ")";
    else if (type.Kind() == TTypeKind::tkInterface) text = "(interface @ " + PointerText(p) + ")";
    else if (type.Kind() == TTypeKind::tkProcedure) text = "(procedure)";
    else text = "(" + type.Name() + ")";
  }
  // Dispatch calls this only with a non-null type, since an empty value goes to VisitEmpty
  // instead, so CurrentType() can be dereferenced.
  void VisitOther() override { text = "(" + CurrentType()->Name() + ")"; }
};

}  // namespace

// A visitor may visit nested values (array elements, fields) from inside a
// visit: the outer value is current again afterwards, also after a throw.
struct TValueVisitor::TCurrent {
  // Saves the visitor's previous current value so that a nested VisitValue, for example on an
  // element, restores it when the visit returns.
  TCurrent(TValueVisitor& v, const TTypeInfo* type, const void* data)
      : visitor(v), outerType(v.type_), outerData(v.data_) {
    v.type_ = type;
    v.data_ = data;
  }
  ~TCurrent() {
    visitor.type_ = outerType;
    visitor.data_ = outerData;
  }
  TCurrent(const TCurrent&) = delete;
  TCurrent& operator=(const TCurrent&) = delete;
  TValueVisitor& visitor;
  const TTypeInfo* outerType;
  const void* outerData;
};

// The current value is set before the call, so CurrentType() and CurrentData() already hold this
// value inside any Visit method, VisitEmpty included.
void VisitValue(const TTypeInfo* type, const void* data, TValueVisitor& visitor) {
  TValueVisitor::TCurrent current(visitor, type, data);
  if (!type) visitor.VisitEmpty();
  else Dispatch(*type, data, visitor);
}

void VisitValue(const TValue& value, TValueVisitor& visitor) {
  // The description comes from TypeInfo, and the data is the address of the TValue's raw storage.
  VisitValue(value.TypeInfo(), value.GetReferenceToRawData(), visitor);
}

// The string shortcut gives the same text as the visit, because TTextVisitor::VisitString stores
// the decoded text unchanged.
std::string ValueText(const TTypeInfo* type, const void* data) {
  // Text is the value asked for most (names, watch lines): no visit for it.
  if (type && type->IsString()) return static_cast<const TStringTypeInfo*>(type)->GetText(data);
  TTextVisitor text;
  VisitValue(type, data, text);
  return std::move(text.text);
}

}  // namespace rtl
