/*
 * Describes types at run time. A TTypeInfo base holds the kind, name, unit and value operations,
 * and subclasses read or write raw values for ordinals, enums, sets, floats, strings, references,
 * events, arrays, records and classes, either directly through the pointer or through function
 * pointers given to their constructors. Data members check whether they belong to a class or to a
 * record before they touch memory, and then go through an access object. TClassInfo answers
 * lookups by walking its parent_ chain and builds its combined member lists once, on first use.
 * One mutex guards two registries: described types looked up by qualified name, and registered
 * classes looked up by name.
 */
#include "rtl/TypeInfo.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "rtl/Classes.h"
#include "rtl/Convert.h"
#include "rtl/Guid.h"
#include "rtl/Object.h"
#include "rtl/Text.h"
#include "rtl/Value.h"
#include "rtl/ValueVisitor.h"

namespace rtl {

namespace {
// TypeKindName indexes this table by the numeric value of TTypeKind, so its order must follow the
// enumerators' order; a kind whose value is 7 yields "tkClass".
const char* const kKindNames[] = {
    "tkUnknown", "tkInteger", "tkChar",     "tkEnumeration", "tkFloat",   "tkString",
    "tkSet",     "tkClass",   "tkMethod",   "tkWChar",       "tkLString", "tkWString",
    "tkVariant", "tkArray",   "tkRecord",   "tkInterface",   "tkInt64",   "tkDynArray",
    "tkUString", "tkClassRef", "tkPointer", "tkProcedure",   "tkMRecord"};

}  // namespace

// The kind must be below the table's 23 entries; there is no other check.
const char* TypeKindName(TTypeKind kind) { return kKindNames[static_cast<int>(kind)]; }

// --- TTypeInfo --------------------------------------------------------------

TTypeInfo::TTypeInfo(TTypeKind kind, std::string name, std::string unit, const TValueOps* ops)
    : kind_(kind), ops_(ops) {
  // Going through SetNames means qualifiedName_ is derived the same way here as on any later
  // rename.
  SetNames(std::move(name), std::move(unit));
}

TTypeInfo::~TTypeInfo() = default;

void TTypeInfo::SetNames(std::string name, std::string unit) {
  name_ = std::move(name);
  unit_ = std::move(unit);
  // With name "TFoo" and unit "Forms" this gives "Forms.TFoo"; with an empty unit it gives "TFoo".
  // The registry stores this string, lower-cased, when the type is added, so a later rename does
  // not change the registry key.
  qualifiedName_ = unit_.empty() ? name_ : unit_ + "." + name_;
}

// tkInt64 counts as ordinal, but floats and the string kinds do not.
bool TTypeInfo::IsOrdinal() const {
  switch (kind_) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkInt64:
      return true;
    default:
      return false;
  }
}

// tkChar and tkWChar are ordinal, not string kinds.
bool TTypeInfo::IsString() const {
  switch (kind_) {
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
    case TTypeKind::tkUString:
      return true;
    default:
      return false;
  }
}

// Formatting is left to ValueText, which gets this type and the raw data.
std::string TTypeInfo::ValueToString(const void* data) const { return ValueText(this, data); }
// By default no value counts as empty; TClassInfo overrides this for null object pointers.
bool TTypeInfo::ValueIsEmpty(const void*) const { return false; }

// --- Ordinals ---------------------------------------------------------------

TOrdinalTypeInfo::TOrdinalTypeInfo(TTypeKind kind, std::string name, std::string unit,
                                   const TValueOps* ops, TOrdType ordType, std::int64_t minValue,
                                   std::int64_t maxValue)
    : TTypeInfo(kind, std::move(name), std::move(unit), ops),
      ordType_(ordType),
      min_(minValue),
      max_(maxValue) {}

bool TOrdinalTypeInfo::IsUnsigned() const {
  return ordType_ == TOrdType::otUByte || ordType_ == TOrdType::otUWord ||
         ordType_ == TOrdType::otULong || ordType_ == TOrdType::otUQWord;
}

// Reads exactly the width that ordType_ names and sign-extends or zero-extends it into int64. A
// UInt64 above the int64 maximum comes back negative: all bits set reads as -1.
std::int64_t TOrdinalTypeInfo::GetOrdinal(const void* d) const {
  switch (ordType_) {
    case TOrdType::otSByte: return *static_cast<const std::int8_t*>(d);
    case TOrdType::otUByte: return *static_cast<const std::uint8_t*>(d);
    case TOrdType::otSWord: return *static_cast<const std::int16_t*>(d);
    case TOrdType::otUWord: return *static_cast<const std::uint16_t*>(d);
    case TOrdType::otSLong: return *static_cast<const std::int32_t*>(d);
    case TOrdType::otULong: return *static_cast<const std::uint32_t*>(d);
    case TOrdType::otSQWord: return *static_cast<const std::int64_t*>(d);
    case TOrdType::otUQWord: return static_cast<std::int64_t>(*static_cast<const std::uint64_t*>(d));
  }
  // Reached only when ordType_ holds no listed enumerator.
  return 0;
}

// Both bounds are inclusive. An enum with three names has min 0 and max 2, so 3 is rejected.
bool TOrdinalTypeInfo::InRange(std::int64_t v) const {
  // UInt64 keeps its full range: its maximum does not fit the signed ordinal.
  if (ordType_ == TOrdType::otUQWord) return true;
  return v >= min_ && v <= max_;
}

void TOrdinalTypeInfo::SetOrdinal(void* d, std::int64_t v) const {
  // The range check runs before any write, so a rejected value leaves the data unchanged.
  if (!InRange(v))
    throw EInvalidCast("Value " + std::to_string(v) + " is out of range for " + Name());
  switch (ordType_) {
    case TOrdType::otSByte: *static_cast<std::int8_t*>(d) = static_cast<std::int8_t>(v); break;
    case TOrdType::otUByte: *static_cast<std::uint8_t*>(d) = static_cast<std::uint8_t>(v); break;
    case TOrdType::otSWord: *static_cast<std::int16_t*>(d) = static_cast<std::int16_t>(v); break;
    case TOrdType::otUWord: *static_cast<std::uint16_t*>(d) = static_cast<std::uint16_t>(v); break;
    case TOrdType::otSLong: *static_cast<std::int32_t*>(d) = static_cast<std::int32_t>(v); break;
    case TOrdType::otULong: *static_cast<std::uint32_t*>(d) = static_cast<std::uint32_t>(v); break;
    case TOrdType::otSQWord: *static_cast<std::int64_t*>(d) = v; break;
    // The cast restores the bit pattern that GetOrdinal produced, so -1 is written back as all
    // bits set and a read-then-write round-trips.
    case TOrdType::otUQWord: *static_cast<std::uint64_t*>(d) = static_cast<std::uint64_t>(v); break;
  }
}

// --- Enumerations -----------------------------------------------------------

TEnumTypeInfo::TEnumTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                             TOrdType ordType, std::vector<std::string> names,
                             const TEnumTypeInfo* baseType)
    : TOrdinalTypeInfo(TTypeKind::tkEnumeration, std::move(name), std::move(unit), ops, ordType, 0,
                       static_cast<std::int64_t>(names.size()) - 1),
      names_(std::move(names)),
      base_(baseType) {}

// An ordinal that is negative or not below the name count gives an empty string instead of
// throwing.
std::string TEnumTypeInfo::GetEnumName(std::int64_t ordinal) const {
  if (ordinal < 0 || ordinal >= static_cast<std::int64_t>(names_.size())) return {};
  return names_[static_cast<std::size_t>(ordinal)];
}

// Scans linearly and compares without regard to case. The first match wins, and -1 means the name
// is unknown; StringToSet treats -1 as invalid.
std::int64_t TEnumTypeInfo::GetEnumValue(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (SameText(names_[i], name)) return static_cast<std::int64_t>(i);
  return -1;
}

// A boolean enum is recognised by its BaseType() being bool's type info, not by its names.
bool TEnumTypeInfo::IsBoolean() const { return BaseType() == TypeInfoOf<bool>(); }

// --- Sets -------------------------------------------------------------------

TSetTypeInfo::TSetTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                           const TOrdinalTypeInfo* elementType, bool (*contains)(const void*, int),
                           void (*include)(void*, int), void (*clear)(void*))
    : TTypeInfo(TTypeKind::tkSet, std::move(name), std::move(unit), ops),
      element_(elementType),
      contains_(contains),
      include_(include),
      clear_(clear) {}

// Only ordinals 0 to 63 are probed, and bit n is set when ordinal n is in the set. The set {0,3}
// gives 0b1001, which is 9.
std::uint64_t TSetTypeInfo::ToMask(const void* set) const {
  std::uint64_t mask = 0;
  for (int ord = 0; ord < 64; ++ord)
    if (Contains(set, ord)) mask |= std::uint64_t{1} << ord;
  return mask;
}

// Every set bit is checked against the element type's range before Clear runs. A rejected mask
// returns false and leaves the set as it was. With an element range of 0..2, mask 0b1000 fails on
// bit 3.
bool TSetTypeInfo::FromMask(void* set, std::uint64_t mask) const {
  for (int ord = 0; ord < 64; ++ord)
    if ((mask >> ord & 1) && !element_->InRange(ord)) return false;
  Clear(set);
  for (int ord = 0; ord < 64; ++ord)
    if (mask >> ord & 1) Include(set, ord);
  return true;
}

// Probes ordinals 0 to 255 through contains_. Enum elements print by name (empty for an unnamed
// ordinal) and other elements by number. The set {1,4} of a plain ordinal gives "[1,4]" with
// brackets and "1,4" without.
std::string TSetTypeInfo::SetToString(const void* set, bool brackets) const {
  std::string out;
  const auto* en = element_ ? element_->As<TEnumTypeInfo>() : nullptr;
  for (int ord = 0; ord < 256; ++ord) {
    if (!contains_(set, ord)) continue;
    if (!out.empty()) out += ',';
    out += en ? en->GetEnumName(ord) : std::to_string(ord);
  }
  return brackets ? "[" + out + "]" : out;
}

void TSetTypeInfo::StringToSet(std::string_view text, void* set) const {
  std::string t(Trim(text));
  std::string_view body(t);
  // At most one bracket is stripped from each end, and either bracket may be missing, so "a,b" and
  // "[a,b]" parse alike.
  if (!body.empty() && body.front() == '[') body.remove_prefix(1);
  if (!body.empty() && body.back() == ']') body.remove_suffix(1);
  const auto* en = element_ ? element_->As<TEnumTypeInfo>() : nullptr;
  // Parse fully before touching the set, so that a bad name changes nothing.
  std::vector<int> ords;
  // The loop stops when only blanks remain, so "" and "[]" clear the set, and a trailing comma as
  // in "a," adds nothing. An empty item between commas still goes through the checks below and
  // fails unless an enum name is empty.
  while (!Trim(body).empty()) {
    const std::size_t comma = body.find(',');
    const std::string item(Trim(body.substr(0, comma)));
    body = comma == std::string_view::npos ? std::string_view() : body.substr(comma + 1);
    std::int64_t ord = -1;
    if (en) {
      ord = en->GetEnumValue(item);
    } else if (!item.empty()) {
      char* end = nullptr;
      ord = std::strtoll(item.c_str(), &end, 10);
      // Trailing text such as "12x" rejects the item. strtoll accepts a sign, so "-1" parses here
      // and is then rejected by the range check.
      if (*end != 0) ord = -1;
    }
    // The 0..255 range matches the ordinals that SetToString probes.
    if (ord < 0 || ord > 255) throw EPropertyConvertError("Invalid property element: " + item);
    ords.push_back(static_cast<int>(ord));
  }
  // Reached only once the whole text has parsed, so the set is replaced entirely and never merged
  // with its old contents.
  clear_(set);
  for (int o : ords) include_(set, o);
}

// --- Floats -----------------------------------------------------------------

TFloatTypeInfo::TFloatTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                               TFloatType floatType, TFloatMeaning meaning)
    : TTypeInfo(TTypeKind::tkFloat, std::move(name), std::move(unit), ops),
      floatType_(floatType),
      meaning_(meaning) {}

// An Extended value is read as long double and narrowed to double, which loses any precision
// beyond double.
double TFloatTypeInfo::GetFloat(const void* d) const {
  switch (floatType_) {
    case TFloatType::ftSingle: return *static_cast<const float*>(d);
    case TFloatType::ftDouble: return *static_cast<const double*>(d);
    case TFloatType::ftExtended: return static_cast<double>(*static_cast<const long double*>(d));
  }
  return 0;
}

void TFloatTypeInfo::SetFloat(void* d, double v) const {
  switch (floatType_) {
    case TFloatType::ftSingle: *static_cast<float*>(d) = static_cast<float>(v); break;
    case TFloatType::ftDouble: *static_cast<double*>(d) = v; break;
    // Widening a double into long double is exact.
    case TFloatType::ftExtended: *static_cast<long double*>(d) = v; break;
  }
}

// --- Strings, references ----------------------------------------------------

TStringTypeInfo::TStringTypeInfo(TTypeKind kind, std::string name, std::string unit,
                                 const TValueOps* ops, std::string (*get)(const void*),
                                 void (*set)(void*, const std::string&))
    : TTypeInfo(kind, std::move(name), std::move(unit), ops), get_(get), set_(set) {}

// address_ maps a value slot to the address it refers to.
TReferenceTypeInfo::TReferenceTypeInfo(TTypeKind kind, std::string name, std::string unit,
                                       const TValueOps* ops, const void* (*address)(const void*))
    : TTypeInfo(kind, std::move(name), std::move(unit), ops), address_(address) {}

// The lambda treats the slot as holding a TClass and returns that pointer itself as the referenced
// address. metaclass_ is kept as a function and is only called when needed.
TClassRefTypeInfo::TClassRefTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                                     TClass (*metaclass)())
    : TReferenceTypeInfo(TTypeKind::tkClassRef, std::move(name), std::move(unit), ops,
                         [](const void* d) -> const void* { return *static_cast<const TClass*>(d); }),
      metaclass_(metaclass) {}

// --- Events -----------------------------------------------------------------

TMethodTypeInfo::TMethodTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                                 const std::type_info& signature, Access access)
    : TTypeInfo(TTypeKind::tkMethod, std::move(name), std::move(unit), ops),
      signature_(signature),
      access_(access) {}

// The name is resolved from the event's data and code halves by detail::PublishedMethodName.
std::string TMethodTypeInfo::MethodName(const void* event) const {
  return detail::PublishedMethodName(GetData(event), GetCode(event));
}

// The result is whatever the access's bind function reports.
bool TMethodTypeInfo::Bind(void* event, TObject* data, const TMethodInfo& method) const {
  return access_.bind(event, data, method);
}

// --- Arrays -----------------------------------------------------------------

TDynArrayTypeInfo::TDynArrayTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                                     const TTypeInfo* (*elementType)(), Access access)
    : TTypeInfo(TTypeKind::tkDynArray, std::move(name), std::move(unit), ops),
      element_(elementType),
      access_(access) {}

// Checked against the current Length, so an index equal to the length is out of bounds, as is any
// index on an empty array.
TValue TDynArrayTypeInfo::GetElement(const void* array, std::size_t index) const {
  if (index >= Length(array))
    throw ERttiError("Array index " + std::to_string(index) + " out of bounds");
  return access_.get(array, index);
}

// Uses the same bound as GetElement before calling access_.set.
void TDynArrayTypeInfo::SetElement(void* array, std::size_t index, const TValue& value) const {
  if (index >= Length(array))
    throw ERttiError("Array index " + std::to_string(index) + " out of bounds");
  access_.set(array, index, value);
}

// Starts from the type's default value and resizes the array held in that TValue through its raw
// data pointer.
TValue TDynArrayTypeInfo::Create(std::size_t length) const {
  TValue v = TValue::Default(this);
  SetLength(v.GetReferenceToRawData(), length);
  return v;
}

TArrayTypeInfo::TArrayTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                               const TTypeInfo* (*elementType)(), std::size_t count,
                               TValue (*get)(const void*, std::size_t))
    : TTypeInfo(TTypeKind::tkArray, std::move(name), std::move(unit), ops),
      element_(elementType),
      count_(count),
      get_(get) {}

// The bound is the fixed count_ given at construction.
TValue TArrayTypeInfo::GetElement(const void* array, std::size_t index) const {
  if (index >= count_) throw ERttiError("Array index " + std::to_string(index) + " out of bounds");
  return get_(array, index);
}

// --- Members ----------------------------------------------------------------

TCustomAttribute::~TCustomAttribute() = default;
// Out-of-line virtual destructors for the polymorphic member hierarchy.
TMemberAccess::~TMemberAccess() = default;

TMemberInfo::TMemberInfo(std::string name, TMemberVisibility visibility, const TTypeInfo* parent)
    : name_(std::move(name)), visibility_(visibility), parent_(parent) {}
TMemberInfo::~TMemberInfo() = default;

// Attributes keep the order in which they were added; being shared, one attribute object can be
// attached to several members.
void TMemberInfo::AddAttribute(std::shared_ptr<const TCustomAttribute> attribute) {
  attributes_.push_back(std::move(attribute));
}

// classMember_ is fixed here. It is true only when the parent exists and is of kind tkClass, so a
// null parent or a record parent makes this a record field.
TDataMemberInfo::TDataMemberInfo(std::string name, TMemberVisibility visibility,
                                 const TTypeInfo* parent, const TTypeInfo* (*type)(),
                                 std::unique_ptr<TMemberAccess> access)
    : TMemberInfo(std::move(name), visibility, parent),
      type_(type),
      access_(std::move(access)),
      classMember_(parent && parent->Kind() == TTypeKind::tkClass) {}
TDataMemberInfo::~TDataMemberInfo() = default;

// A null instance is rejected before access_ is used.
inline void TDataMemberInfo::Read(const void* instance, TValue& out) const {
  if (!instance) throw ERttiError("Cannot read " + Name() + " of no instance");
  access_->Read(instance, out);
}

// Read-only access is rejected before any write, after the null check.
inline void TDataMemberInfo::Write(void* instance, const TValue& value) const {
  if (!instance) throw ERttiError("Cannot write " + Name() + " of no instance");
  if (!access_->CanWrite()) throw ERttiError("Property " + Name() + " is read-only");
  access_->Write(instance, value);
}

// A member read on an object of another class would read unrelated memory.
// A record field read on an object would read unrelated memory. (Whether the
// object is of the member's class is the caller's to know: asking costs more
// than the read itself.)
inline void TDataMemberInfo::CheckOwner() const {
  // Guards the TObject overloads, so a record field cannot be reached through GetValue or
  // SetValue.
  if (!classMember_) throw ERttiError(Name() + " is a record field, not a member of an object");
}

// Guards the record overloads in the opposite direction.
inline void TDataMemberInfo::CheckRecord() const {
  if (classMember_)
    throw ERttiError(Name() + " is a member of a class, not a record field");
}

// Convenience overload that fills a fresh TValue.
TValue TDataMemberInfo::GetValue(const TObject* instance) const {
  TValue v;
  GetValue(instance, v);
  return v;
}

void TDataMemberInfo::GetValue(const TObject* instance, TValue& out) const {
  CheckOwner();
  Read(instance, out);
}

void TDataMemberInfo::SetValue(TObject* instance, const TValue& value) const {
  CheckOwner();
  Write(instance, value);
}

TValue TDataMemberInfo::GetRecordValue(const void* record) const {
  TValue v;
  GetRecordValue(record, v);
  return v;
}

void TDataMemberInfo::GetRecordValue(const void* record, TValue& out) const {
  CheckRecord();
  Read(record, out);
}

void TDataMemberInfo::SetRecordValue(void* record, const TValue& value) const {
  CheckRecord();
  Write(record, value);
}

// Compares every byte of the code blob, so two codes are equal only when all bytes match.
bool TMethodCode::operator==(const TMethodCode& other) const {
  return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}
// Null means equal to a default-constructed TMethodCode; TClassInfo::MethodName answers empty for
// it without searching.
bool TMethodCode::IsNull() const { return *this == TMethodCode{}; }

TMethodInfo::TMethodInfo(std::string name, TMemberVisibility visibility, const TTypeInfo* parent,
                         const TMethodCode& code, const std::type_info& signature, Thunk thunk)
    : TMemberInfo(std::move(name), visibility, parent),
      code_(code),
      signature_(signature),
      thunk_(thunk) {}

// --- Records ----------------------------------------------------------------

TRecordTypeInfo::TRecordTypeInfo(std::string name, std::string unit, const TValueOps* ops)
    : TTypeInfo(TTypeKind::tkRecord, std::move(name), std::move(unit), ops) {}

// Matched by identity with TGUID's type info, not by name or layout.
bool TRecordTypeInfo::IsGUID() const { return this == TypeInfoOf<TGUID>(); }

// Searches only this record's own fields, ignoring case, and returns the first match or null.
const TFieldInfo* TRecordTypeInfo::GetField(std::string_view name) const {
  for (const auto& f : fields_)
    if (SameText(f->Name(), name)) return f.get();
  return nullptr;
}

void TRecordTypeInfo::AddField(std::unique_ptr<TFieldInfo> field) { fields_.push_back(std::move(field)); }

// Changes the kind after construction; Kind(), IsOrdinal and similar calls then see tkMRecord.
void TRecordTypeInfo::SetManaged() {
  SetKind(TTypeKind::tkMRecord);
}

// --- Classes ----------------------------------------------------------------

struct TClassInfo::Orders {
  // props and fields run from the most derived class to the root, propsRootFirst runs from the
  // root down, and published keeps the published properties that no nearer declaration hides.
  std::vector<const TPropertyInfo*> props, propsRootFirst, published;
  std::vector<const TFieldInfo*> fields;
};

TClassInfo::TClassInfo(std::string name, std::string unit, const TValueOps* ops,
                       TClassFactory factory)
    : TTypeInfo(TTypeKind::tkClass, std::move(name), std::move(unit), ops), factory_(factory) {}
TClassInfo::~TClassInfo() = default;

// The walk starts at this class, so a class inherits from itself. A null ancestor never matches.
bool TClassInfo::InheritsFrom(TClass ancestor) const {
  for (TClass c = this; c; c = c->parent_)
    if (c == ancestor) return true;
  return false;
}

// Compares with ==, so case matters here, unlike the SameText lookups below. Only short names are
// compared, never qualified ones.
bool TClassInfo::InheritsFrom(std::string_view className) const {
  for (TClass c = this; c; c = c->parent_)
    if (c->Name() == className) return true;
  return false;
}

// Built once under call_once, so concurrent first calls wait for a single build. The lists are
// cached: members or parents added after the first call do not appear in them.
const TClassInfo::Orders& TClassInfo::orders() const {
  std::call_once(ordersOnce_, [this] {
    auto o = std::make_unique<Orders>();
    std::vector<TClass> chain;
    // chain[0] is this class and the last entry is the root.
    for (TClass c = this; c; c = c->parent_) chain.push_back(c);
    for (TClass c : chain) {
      o->props.insert(o->props.end(), c->declaredProps_.begin(), c->declaredProps_.end());
      o->fields.insert(o->fields.end(), c->declaredFields_.begin(), c->declaredFields_.end());
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      o->propsRootFirst.insert(o->propsRootFirst.end(), (*it)->declaredProps_.begin(),
                               (*it)->declaredProps_.end());
    // A redeclared property hides its ancestors' declarations.
    for (const TPropertyInfo* p : o->props) {
      // p is hidden when an entry earlier in props, and so nearer the derived class, has the same
      // name ignoring case. If TBase publishes Caption and TDerived redeclares it as public, props
      // is [TDerived.Caption, TBase.Caption]: the base entry is hidden and the derived one is not
      // published, so Caption is left out of published. Hidden entries stay in props.
      bool hidden = std::any_of(o->props.begin(), o->props.end(), [&](const TPropertyInfo* q) {
        return q != p && SameText(q->Name(), p->Name()) &&
               std::find(o->props.begin(), o->props.end(), q) <
                   std::find(o->props.begin(), o->props.end(), p);
      });
      if (!hidden && p->IsPublished()) o->published.push_back(p);
    }
    // The lists become visible only after they are complete.
    orders_ = std::move(o);
  });
  return *orders_;
}

const std::vector<const TPropertyInfo*>& TClassInfo::GetProperties() const { return orders().props; }
const std::vector<const TPropertyInfo*>& TClassInfo::GetPublishedProperties() const {
  return orders().published;
}
const std::vector<const TPropertyInfo*>& TClassInfo::GetPropertiesRootFirst() const {
  return orders().propsRootFirst;
}
const std::vector<const TFieldInfo*>& TClassInfo::GetFields() const { return orders().fields; }

// Walks from the most derived class, so a redeclaration is found before its ancestors'
// declarations.
const TPropertyInfo* TClassInfo::GetProperty(std::string_view name) const {
  for (TClass c = this; c; c = c->parent_)
    for (auto p : c->declaredProps_)
      if (SameText(p->Name(), name)) return p;
  return nullptr;
}

// Skips any non-published declaration, so in the Caption example above this returns TBase's
// published Caption even though GetPublishedProperties leaves it out.
const TPropertyInfo* TClassInfo::GetPublishedProperty(std::string_view name) const {
  for (TClass c = this; c; c = c->parent_)
    for (auto p : c->declaredProps_)
      if (p->IsPublished() && SameText(p->Name(), name)) return p;
  return nullptr;
}

const TFieldInfo* TClassInfo::GetField(std::string_view name) const {
  for (TClass c = this; c; c = c->parent_)
    for (auto f : c->declaredFields_)
      if (SameText(f->Name(), name)) return f;
  return nullptr;
}

// Only published methods count, searched from the most derived class, ignoring case.
const TMethodInfo* TClassInfo::MethodAddress(std::string_view name) const {
  for (TClass c = this; c; c = c->parent_)
    for (auto m : c->declaredMethods_)
      if (m->IsPublished() && SameText(m->Name(), name)) return m;
  return nullptr;
}

// Matches by byte-equal code; a null code returns empty without scanning.
std::string TClassInfo::MethodName(const TMethodCode& code) const {
  if (code.IsNull()) return {};
  for (TClass c = this; c; c = c->parent_)
    for (auto m : c->declaredMethods_)
      if (m->IsPublished() && m->Code() == code) return m->Name();
  return {};
}

// Tries the factories in order: parameterless, then a component with no owner, then an item with
// no collection. The first one present is used.
std::unique_ptr<TObject> TClassInfo::Create() const {
  TObject* o = nullptr;
  if (factory_.create) o = factory_.create();
  else if (factory_.createComponent) o = factory_.createComponent(nullptr);
  else if (factory_.createItem) o = factory_.createItem(nullptr);
  else throw ERttiError("Class " + Name() + " has no parameterless constructor");
  // Taking ownership before AfterConstruction means the object is deleted if AfterConstruction
  // throws.
  std::unique_ptr<TObject> owned(o);
  owned->AfterConstruction();
  return owned;
}

// Returns a raw pointer, unlike Create, and casts on the assumption that the component factory
// builds a TComponent.
TComponent* TClassInfo::CreateComponent(TComponent& owner) const {
  if (!factory_.createComponent) throw ERttiError("Class " + Name() + " is not a component class");
  auto* c = static_cast<TComponent*>(factory_.createComponent(&owner));
  c->AfterConstruction();
  return c;
}

// Same pattern as CreateComponent, but the factory is given the collection.
TCollectionItem* TClassInfo::CreateItem(TCollection& collection) const {
  if (!factory_.createItem) throw ERttiError("Class " + Name() + " is not a collection item class");
  auto* item = static_cast<TCollectionItem*>(factory_.createItem(&collection));
  item->AfterConstruction();
  return item;
}

// Uses the component factory with no owner and hands the result back owned.
std::unique_ptr<TObject> TClassInfo::CreateUnownedComponent() const {
  if (!factory_.createComponent) throw ERttiError("Class " + Name() + " is not a component class");
  std::unique_ptr<TObject> owned(factory_.createComponent(nullptr));
  owned->AfterConstruction();
  return owned;
}

// Uses the item factory with no collection and hands the result back owned.
std::unique_ptr<TObject> TClassInfo::CreateFreeItem() const {
  if (!factory_.createItem) throw ERttiError("Class " + Name() + " is not a collection item class");
  std::unique_ptr<TObject> owned(factory_.createItem(nullptr));
  owned->AfterConstruction();
  return owned;
}

// A class-typed slot holds a TObject pointer and counts as empty when that pointer is null.
bool TClassInfo::ValueIsEmpty(const void* d) const { return *static_cast<TObject* const*>(d) == nullptr; }

// The non-owning pointer is taken before the move. declaredProps_ keeps declaration order, while
// members_ owns properties, fields and methods together.
void TClassInfo::AddProperty(std::unique_ptr<TPropertyInfo> p) {
  declaredProps_.push_back(p.get());
  members_.push_back(std::move(p));
}
void TClassInfo::AddField(std::unique_ptr<TFieldInfo> f) {
  declaredFields_.push_back(f.get());
  members_.push_back(std::move(f));
}
void TClassInfo::AddMethod(std::unique_ptr<TMethodInfo> m) {
  declaredMethods_.push_back(m.get());
  members_.push_back(std::move(m));
}
void TClassInfo::AddAttribute(std::shared_ptr<const TCustomAttribute> a) {
  attributes_.push_back(std::move(a));
}

// --- Registries -------------------------------------------------------------

namespace {
// described keeps insertion order, byQualifiedName allows lookup by name, and registered is a
// separate list that only GetClass searches.
struct Registry {
  std::mutex lock;
  std::vector<const TTypeInfo*> described;
  std::map<std::string, const TTypeInfo*> byQualifiedName;  // lower-case key
  std::vector<TClass> registered;
};
// A function-local static is created on first use, whatever the order in which other statics start
// up.
Registry& registry() {
  static Registry* r = new Registry;  // outlives every static that may describe late
  return *r;
}
}  // namespace

// emplace keeps the first type for a given key. A second type with the same lower-cased qualified
// name is still appended to described but cannot be found through FindType.
void AddDescribedType(const TTypeInfo* type) {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  r.described.push_back(type);
  r.byQualifiedName.emplace(LowerCase(type->QualifiedName()), type);
}

// The name is lowered like the keys, so the lookup ignores case.
const TTypeInfo* FindType(std::string_view qualifiedName) {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  auto it = r.byQualifiedName.find(LowerCase(qualifiedName));
  return it == r.byQualifiedName.end() ? nullptr : it->second;
}

// Returns a copy, so callers iterate without holding the lock.
std::vector<const TTypeInfo*> GetDescribedTypes() {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  return r.described;
}

// The lock is held only while GetDescribedTypes copies the list.
std::vector<TClass> GetDescribedClasses() {
  std::vector<TClass> out;
  for (auto t : GetDescribedTypes())
    if (auto c = t->As<TClassInfo>()) out.push_back(c);
  return out;
}

// A null class is ignored and registering the same pointer twice does nothing. A different class
// whose short name matches ignoring case throws, even when the units differ.
void RegisterClass(TClass cls) {
  if (!cls) return;
  Registry& r = registry();
  std::lock_guard g(r.lock);
  for (TClass c : r.registered) {
    if (c == cls) return;
    if (SameText(c->Name(), cls->Name()))
      throw ERttiError("A class named " + cls->Name() + " already exists");
  }
  r.registered.push_back(cls);
}

// Classes are registered one at a time, so a throw partway through leaves the earlier ones
// registered.
void RegisterClasses(std::initializer_list<TClass> classes) {
  for (TClass c : classes) RegisterClass(c);
}

// Removes every occurrence; an unregistered class is silently ignored.
void UnRegisterClass(TClass cls) {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  std::erase(r.registered, cls);
}

// Matches the short or the qualified name, ignoring case, and returns the first in registration
// order; null when none matches.
TClass GetClass(std::string_view name) {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  for (TClass c : r.registered)
    if (SameText(c->Name(), name) || SameText(c->QualifiedName(), name)) return c;
  return nullptr;
}

// The throwing form of GetClass.
TClass FindClass(std::string_view name) {
  TClass c = GetClass(name);
  if (!c) throw ERttiError("Class " + std::string(name) + " not found");
  return c;
}

// Returns a copy taken under the lock.
std::vector<TClass> GetRegisteredClasses() {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  return r.registered;
}

}  // namespace rtl
