/*
 * Gives the built-in scalar types their runtime descriptions and implements TValue: how it stores
 * a value, its typed reads, and conversion between described types. The storage mode comes from
 * each type's TValueOps: small, suitably aligned, nothrow-movable values live in buf_, and the
 * rest live on the heap with the pointer kept in buf_'s first bytes. Every description is created
 * once in a function-local static and kept through detail::Keep. ConvertTo dispatches on the
 * target kind, and Variant sources and targets go through VariantTo and ToVariant. Array, record
 * and text access hand the work to the type description.
 */
#include "rtl/Value.h"

#include "rtl/DateTimeFormat.h"
#include "rtl/Format.h"
#include "rtl/Object.h"
#include "rtl/ValueVisitor.h"

namespace rtl {

namespace detail {

// Keeps what follows the last "::", so "geo::TPoint3" gives "TPoint3"; text without "::" is
// returned whole.
std::string LastName(std::string_view qualified) {
  const std::size_t p = qualified.rfind("::");
  return std::string(p == std::string_view::npos ? qualified : qualified.substr(p + 2));
}

// Used on a stringified macro argument list, so "xNormal, xError" gives {"xNormal", "xError"} with
// the spaces trimmed away.
std::vector<std::string> SplitNames(std::string_view list) {
  std::vector<std::string> out = SplitString(list, ",");
  for (std::string& name : out) name = std::string(Trim(name));
  return out;
}

const TTypeInfo* Keep(std::unique_ptr<TTypeInfo> type) {
  // Descriptions live as long as the process: values and other descriptions
  // refer to them from static storage.
  const TTypeInfo* t = type.release();
  AddDescribedType(t);
  return t;
}

// The date meanings select the calendar formatters; fmPlain, and any meaning the switch does not
// list, falls through to FloatToStr.
std::string FloatText(double v, TFloatMeaning meaning) {
  switch (meaning) {
    case TFloatMeaning::fmDateTime: return DateTimeToStr(v);
    case TFloatMeaning::fmDate: return DateToStr(v);
    case TFloatMeaning::fmTime: return TimeToStr(v);
    case TFloatMeaning::fmPlain: break;
  }
  return FloatToStr(v);
}

const TValueOps* ObjectOps() { return OpsOf<TObject*>(); }

// A null object gives an empty name instead of dereferencing it.
std::string PublishedMethodName(const TObject* data, const TMethodCode& code) {
  return data ? data->ClassType()->MethodName(code) : std::string();
}

// A null object gives nullptr instead of dereferencing it.
const TMethodInfo* PublishedMethod(const TObject* data, std::string_view name) {
  return data ? data->ClassType()->MethodAddress(name) : nullptr;
}

}  // namespace detail

// Boolean is an enumeration stored as otUByte, so ordinal 0 names "False" and ordinal 1 names
// "True".
const TTypeInfo* TypeOf<bool>::Get() {
  static const TTypeInfo* info = detail::Keep(std::make_unique<TEnumTypeInfo>(
      "Boolean", "System", detail::OpsOf<bool>(), TOrdType::otUByte,
      std::vector<std::string>{"False", "True"}));
  return info;
}

namespace {
// The three date kinds are the same double; only the meaning differs, and FloatText uses it to
// pick the text form.
const TTypeInfo* DateType(const TValueOps* ops, const char* name, TFloatMeaning meaning) {
  return detail::Keep(std::make_unique<TFloatTypeInfo>(name, "System", ops, TFloatType::ftDouble, meaning));
}
}  // namespace

const TTypeInfo* TypeOf<TDateTime>::Get() {
  static const TTypeInfo* info = DateType(detail::OpsOf<TDateTime>(), "TDateTime", TFloatMeaning::fmDateTime);
  return info;
}
const TTypeInfo* TypeOf<TDate>::Get() {
  static const TTypeInfo* info = DateType(detail::OpsOf<TDate>(), "TDate", TFloatMeaning::fmDate);
  return info;
}
const TTypeInfo* TypeOf<TTime>::Get() {
  static const TTypeInfo* info = DateType(detail::OpsOf<TTime>(), "TTime", TFloatMeaning::fmTime);
  return info;
}

const TTypeInfo* TypeOf<Variant>::Get() {
  static const TTypeInfo* info = detail::Keep(
      std::make_unique<TVariantTypeInfo>(TTypeKind::tkVariant, "Variant", "System", detail::OpsOf<Variant>()));
  return info;
}

// The metaclass is given as a callback instead of being looked up while this description is built.
const TTypeInfo* TypeOf<TClass>::Get() {
  static const TTypeInfo* info = detail::Keep(std::make_unique<TClassRefTypeInfo>(
      "TClass", "System", detail::OpsOf<TClass>(), [] { return TObject::StaticClass(); }));
  return info;
}

// --- TValue -----------------------------------------------------------------

TValue::TValue(const TValue& other) {
  // An empty source leaves this value empty; otherwise Init copies the data through the type's
  // ops.
  if (other.type_) Init(other.type_, other.Data());
}

// An in-place, non-trivial value is move-constructed and the source object destroyed. A trivial or
// heap value copies the raw bytes, which for a heap value hands over the pointer. Clearing
// other.type_ keeps the source's destructor from freeing anything again.
TValue::TValue(TValue&& other) noexcept {
  if (!other.type_) return;
  const TValueOps& ops = other.type_->Ops();
  if (ops.inplace && !ops.trivial) {
    ops.move(buf_, other.buf_);
    ops.destroy(other.buf_);
  } else {
    std::memcpy(buf_, other.buf_, sizeof buf_);
  }
  type_ = other.type_;
  other.type_ = nullptr;
}

// Copying first and then moving leaves *this unchanged when the copy throws.
TValue& TValue::operator=(const TValue& other) {
  if (this != &other) {
    TValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Reset releases the held value, so constructing over this object leaks nothing; the move
// constructor is noexcept, so this step cannot fail halfway.
TValue& TValue::operator=(TValue&& other) noexcept {
  if (this != &other) {
    Reset();
    new (this) TValue(std::move(other));
  }
  return *this;
}

// A trivial in-place value takes a memcpy, or default construction when src is null. A non-trivial
// in-place value is copy-constructed. Any other value is cloned onto the heap, as a default object
// when src is null. type_ is set last, so a throwing copy leaves it unchanged.
void TValue::Init(const TTypeInfo* type, const void* src) {
  const TValueOps& ops = type->Ops();
  if (ops.trivial && ops.inplace) {
    if (src) std::memcpy(buf_, src, ops.size);
    else ops.construct(buf_);
  } else if (ops.inplace) {
    if (src) ops.copy(buf_, src);
    else ops.construct(buf_);
  } else {
    void* p = ops.clone(src);
    std::memcpy(buf_, &p, sizeof p);
  }
  type_ = type;
}

// Heap values are deleted; trivial in-place values need no teardown.
void TValue::Reset() noexcept {
  if (!type_) return;
  const TValueOps& ops = type_->Ops();
  if (!ops.inplace) ops.deallocate(heap());
  else if (!ops.trivial) ops.destroy(buf_);
  type_ = nullptr;
}

TValue TValue::Make(const void* data, const TTypeInfo* type) {
  TValue v;
  if (type) v.Init(type, data);
  return v;
}

TValue TValue::Default(const TTypeInfo* type) {
  TValue v;
  if (type) v.Init(type, nullptr);
  return v;
}

// A null or non-ordinal type raises EInvalidCast; otherwise the value starts at the type's default
// before the ordinal is written.
TValue TValue::FromOrdinal(const TTypeInfo* type, std::int64_t ordinal) {
  auto ord = type ? type->As<TOrdinalTypeInfo>() : nullptr;
  if (!ord) throw EInvalidCast("Invalid class typecast");
  TValue v = Default(type);
  ord->SetOrdinal(v.Data(), ordinal);
  return v;
}

bool TValue::IsEmpty() const { return !type_ || type_->ValueIsEmpty(Data()); }

void TValue::ThrowInvalidCast(const TTypeInfo*) const { throw EInvalidCast("Invalid class typecast"); }

// Every ordinal kind is described by a TOrdinalTypeInfo and every float by a
// TFloatTypeInfo, so the kind alone allows the cast (no dynamic_cast on the
// hot path of property reads).
std::int64_t TValue::AsOrdinal() const {
  if (type_ && type_->IsOrdinal()) return static_cast<const TOrdinalTypeInfo*>(type_)->GetOrdinal(Data());
  ThrowInvalidCast(nullptr);
}

int TValue::AsInteger() const { return static_cast<int>(AsOrdinal()); }

// An otUQWord value is held in an int64, so it is read back as unsigned: UInt64 max, held as -1,
// gives about 1.8e19, not -1.
double TValue::AsExtended() const {
  if (Kind() == TTypeKind::tkFloat) return static_cast<const TFloatTypeInfo*>(type_)->GetFloat(Data());
  if (Kind() == TTypeKind::tkInteger || Kind() == TTypeKind::tkInt64) {
    auto o = static_cast<const TOrdinalTypeInfo*>(type_);
    const std::int64_t v = o->GetOrdinal(Data());
    return o->OrdType() == TOrdType::otUQWord ? static_cast<double>(static_cast<std::uint64_t>(v))
                                              : static_cast<double>(v);
  }
  ThrowInvalidCast(nullptr);
}

bool TValue::AsBoolean() const { return AsOrdinal() != 0; }

// Characters are accepted as well and read as one-character text.
std::string TValue::AsString() const {
  if (type_ && (type_->IsString() || Kind() == TTypeKind::tkChar || Kind() == TTypeKind::tkWChar))
    return type_->ValueToString(Data());
  ThrowInvalidCast(nullptr);
}

// An empty value reads as nullptr instead of raising; AsClass does the same.
TObject* TValue::AsObject() const {
  if (!type_) return nullptr;
  if (Kind() == TTypeKind::tkClass) return *static_cast<TObject* const*>(Data());
  ThrowInvalidCast(nullptr);
}

TClass TValue::AsClass() const {
  if (!type_) return nullptr;
  if (Kind() == TTypeKind::tkClassRef) return *static_cast<const TClass*>(Data());
  ThrowInvalidCast(nullptr);
}

namespace {
// A variant's value as a scalar of the target type.
bool VariantTo(const Variant& v, const TTypeInfo* target, void* out) {
  try {
    if (auto o = target->As<TOrdinalTypeInfo>()) {
      if (!v.IsInteger() && v.VarType() != TVarType::varBoolean) return false;
      const std::int64_t n = v.AsInt64();
      if (!o->InRange(n)) return false;
      o->SetOrdinal(out, n);
      return true;
    }
    if (auto f = target->As<TFloatTypeInfo>()) {
      if (!v.IsNumeric() && v.VarType() != TVarType::varDate) return false;
      f->SetFloat(out, v.AsDouble());
      return true;
    }
    if (auto s = target->As<TStringTypeInfo>()) {
      if (v.IsArray() || v.VarType() == TVarType::varError) return false;
      s->SetText(out, VarToStr(v));
      return true;
    }
  } catch (const Exception&) {
  }
  return false;
}

// A scalar as a variant.
bool ToVariant(const TValue& value, Variant& out) {
  const TTypeInfo* t = value.TypeInfo();
  if (auto e = t->As<TEnumTypeInfo>(); e && e->IsBoolean()) {
    out = Variant(value.AsBoolean());
  } else if (t->Kind() == TTypeKind::tkInteger || t->Kind() == TTypeKind::tkInt64) {
    out = Variant(value.AsInt64());
  } else if (auto f = t->As<TFloatTypeInfo>()) {
    const double d = f->GetFloat(value.GetReferenceToRawData());
    out = f->Meaning() == TFloatMeaning::fmPlain ? Variant(d) : Variant(TDateTime(d));
  } else if (t->IsString() || t->Kind() == TTypeKind::tkChar || t->Kind() == TTypeKind::tkWChar) {
    out = Variant(value.AsString());
  } else {
    return false;
  }
  return true;
}
}  // namespace

// out must already hold a constructed object of target's C++ type, as TryAsType and AsType
// provide.
bool TValue::ConvertTo(const TTypeInfo* target, void* out) const {
  if (!target) return false;
  if (!type_) return true;  // empty: out keeps its default
  const TValueOps& ops = target->Ops();
  if (type_ == target) {
    // out holds a live object, so it is destroyed before being copy-constructed in place.
    ops.destroy(out);
    ops.copy(out, Data());
    return true;
  }
  const TTypeKind src = type_->Kind();
  if (src == TTypeKind::tkVariant && target->Kind() != TTypeKind::tkVariant)
    return VariantTo(*static_cast<const Variant*>(Data()), target, out);
  switch (target->Kind()) {
    case TTypeKind::tkVariant:
      return ToVariant(*this, *static_cast<Variant*>(out));
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration: {
      auto from = type_->As<TOrdinalTypeInfo>();
      auto to = target->As<TOrdinalTypeInfo>();
      // The text is measured in UTF-16 units: "A" gives 65, "" gives 0 and "AB" fails. "é" is the
      // single unit 0xE9, which fits AnsiChar's range of 0..255.
      if (!from && type_->IsString() &&
          (target->Kind() == TTypeKind::tkChar || target->Kind() == TTypeKind::tkWChar)) {
        // A text of one character (empty: #0) becomes that character.
        std::u16string units = UTF8ToUTF16(AsString());
        if (units.size() > 1 || (!units.empty() && !to->InRange(units[0]))) return false;
        to->SetOrdinal(out, units.empty() ? 0 : units[0]);
        return true;
      }
      if (!from) return false;
      // An enumeration converts only to its own type or to a number.
      if (src == TTypeKind::tkEnumeration && target->Kind() == TTypeKind::tkEnumeration &&
          type_->As<TEnumTypeInfo>()->BaseType() != target->As<TEnumTypeInfo>()->BaseType())
        return false;
      const std::int64_t v = from->GetOrdinal(Data());
      // A UInt64 above the int64 maximum is held as a negative number and would pass a signed
      // range check. For example, 2^63 is held as INT64_MIN, so it is rejected unless the target
      // is UInt64 as well.
      if (from->OrdType() == TOrdType::otUQWord && v < 0 && to->OrdType() != TOrdType::otUQWord)
        return false;
      if (!to->InRange(v)) return false;
      to->SetOrdinal(out, v);
      return true;
    }
    case TTypeKind::tkFloat: {
      // Only floats and integers convert; AsExtended handles unsigned 64-bit values. Chars and
      // enumerations are refused.
      if (src == TTypeKind::tkFloat || src == TTypeKind::tkInteger || src == TTypeKind::tkInt64) {
        target->As<TFloatTypeInfo>()->SetFloat(out, AsExtended());
        return true;
      }
      return false;
    }
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
    case TTypeKind::tkUString:
      // Any string kind or character converts by way of its UTF-8 text.
      if (type_->IsString() || src == TTypeKind::tkChar || src == TTypeKind::tkWChar) {
        target->As<TStringTypeInfo>()->SetText(out, AsString());
        return true;
      }
      return false;
    // Only sets with the same element type convert; the elements are copied through the set's text
    // form.
    case TTypeKind::tkSet: {
      auto from = type_->As<TSetTypeInfo>();
      auto to = target->As<TSetTypeInfo>();
      if (!from || from->ElementType() != to->ElementType()) return false;
      to->StringToSet(from->SetToString(Data(), false), out);
      return true;
    }
    // A nil object always converts; a non-nil one must inherit from the target class. Only the
    // pointer is copied.
    case TTypeKind::tkClass: {
      if (src != TTypeKind::tkClass) return false;
      TObject* o = *static_cast<TObject* const*>(Data());
      if (o && !o->InheritsFrom(target->As<TClassInfo>())) return false;
      *static_cast<TObject**>(out) = o;
      return true;
    }
    // A nil class converts; any other class must inherit from the target's metaclass.
    case TTypeKind::tkClassRef: {
      if (src != TTypeKind::tkClassRef) return false;
      TClass c = *static_cast<const TClass*>(Data());
      if (c && !c->InheritsFrom(target->As<TClassRefTypeInfo>()->MetaclassType())) return false;
      *static_cast<TClass*>(out) = c;
      return true;
    }
    // Any pointer type converts to any pointer target by copying its address.
    case TTypeKind::tkPointer:
      if (src != TTypeKind::tkPointer) return false;
      *static_cast<const void**>(out) = type_->As<TReferenceTypeInfo>()->Address(Data());
      return true;
    default:
      return false;
  }
}

// Dynamic arrays report their current length, static arrays their fixed element count; anything
// else raises EInvalidCast.
std::size_t TValue::GetArrayLength() const {
  if (auto d = type_ ? type_->As<TDynArrayTypeInfo>() : nullptr) return d->Length(Data());
  if (auto a = type_ ? type_->As<TArrayTypeInfo>() : nullptr) return a->ElementCount();
  ThrowInvalidCast(nullptr);
}

TValue TValue::GetArrayElement(std::size_t index) const {
  if (auto d = type_ ? type_->As<TDynArrayTypeInfo>() : nullptr) return d->GetElement(Data(), index);
  if (auto a = type_ ? type_->As<TArrayTypeInfo>() : nullptr) return a->GetElement(Data(), index);
  ThrowInvalidCast(nullptr);
}

// Only dynamic arrays can be written; a static array raises EInvalidCast.
void TValue::SetArrayElement(std::size_t index, const TValue& value) {
  if (auto d = type_ ? type_->As<TDynArrayTypeInfo>() : nullptr) return d->SetElement(Data(), index, value);
  ThrowInvalidCast(nullptr);
}

namespace {
// Raises ERttiError, with the record and field named in the message, for a value that is not a
// record or a name it does not have.
const TFieldInfo* RecordField(const TTypeInfo* type, std::string_view name) {
  auto rec = type ? type->As<TRecordTypeInfo>() : nullptr;
  if (!rec) throw ERttiError("The value is not a record");
  const TFieldInfo* f = rec->GetField(name);
  if (!f) throw ERttiError("Record " + rec->Name() + " has no field " + std::string(name));
  return f;
}
}  // namespace

TValue TValue::GetField(std::string_view name) const {
  return RecordField(type_, name)->GetRecordValue(Data());
}

void TValue::SetField(std::string_view name, const TValue& value) {
  RecordField(type_, name)->SetRecordValue(Data(), value);
}

// An empty value passes null data and a null type to ValueText.
std::string TValue::ToString() const { return ValueText(type_, GetReferenceToRawData()); }

}  // namespace rtl
