#pragma once

// TValue holds a value of any described type together with its type; the
// traits here give every C++ type its description (TypeInfoOf<T>()).
//
//   enum TLevel { xNormal, xError, xWarn, xinfo };
//   RTL_ENUM(TLevel, "liblogtest", xNormal, xError, xWarn, xinfo)
//
//   struct TPoint3 { int X = 0, Y = 0; };
//   RTL_RECORD(TPoint3, "geometry") { r.Field("X", &TPoint3::X).Field("Y", &TPoint3::Y); }
//
//   RTL_SET_TYPE(TLevels, TLevel, "liblogtest")   // struct TLevels : TSet<TLevel>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtl/Text.h"
#include "rtl/DateTime.h"
#include "rtl/Event.h"
#include "rtl/Set.h"
#include "rtl/TypeInfo.h"
#include "rtl/Variant.h"

namespace rtl {

// The short, ANSI and wide string kinds (std::string is the Unicode string).
struct ShortString : std::string {
  using std::string::string;
  ShortString(std::string s) : std::string(std::move(s)) {}  // NOLINT: implicit by design
};
struct AnsiString : std::string {
  using std::string::string;
  AnsiString(std::string s) : std::string(std::move(s)) {}  // NOLINT: implicit by design
};
struct WideString : std::u16string {
  using std::u16string::u16string;
  WideString(std::u16string s) : std::u16string(std::move(s)) {}  // NOLINT: implicit by design
};

// A name usable as a template argument: TDistinct<std::uint32_t, "TAlphaColor", "System.UITypes">.
template <std::size_t N>
struct TFixedName {
  char text[N]{};
  constexpr TFixedName(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT: implicit by design
};

// A scalar with its own type name, so that the description can tell it from
// its base type (colours, for example). Converts to and from the base freely.
template <class Base, TFixedName Name, TFixedName Unit = "System">
struct TDistinct {
  Base value{};
  constexpr TDistinct() = default;
  constexpr TDistinct(Base v) : value(v) {}  // NOLINT: implicit by design
  constexpr operator Base() const { return value; }
  auto operator<=>(const TDistinct&) const = default;
};

namespace detail {
inline constexpr std::size_t kValueBufferSize = 32;

template <class S>
const TValueOps* OpsOf() {
  static const TValueOps ops = [] {
    TValueOps o;
    o.size = sizeof(S);
    o.align = alignof(S);
    o.trivial = std::is_trivially_copyable_v<S>;
    o.inplace = sizeof(S) <= kValueBufferSize && alignof(S) <= 16 &&
                std::is_nothrow_move_constructible_v<S>;
    o.construct = [](void* d) { new (d) S(); };
    o.copy = [](void* d, const void* s) { new (d) S(*static_cast<const S*>(s)); };
    o.move = [](void* d, void* s) { new (d) S(std::move(*static_cast<S*>(s))); };
    o.destroy = [](void* p) { static_cast<S*>(p)->~S(); };
    o.clone = [](const void* s) -> void* { return s ? new S(*static_cast<const S*>(s)) : new S(); };
    o.deallocate = [](void* p) { delete static_cast<S*>(p); };
    return o;
  }();
  return &ops;
}

template <class T>
concept DescribedClass = requires {
  { T::StaticClass() } -> std::convertible_to<TClass>;
};
template <class T>
concept ObjectPointer = std::is_pointer_v<T> && DescribedClass<std::remove_cv_t<std::remove_pointer_t<T>>>;

// Ordinal storage of an integral type.
template <class T, bool = std::is_enum_v<T>>
struct Underlying {
  using Type = T;
};
template <class T>
struct Underlying<T, true> {
  using Type = std::underlying_type_t<T>;
};
template <class T>
constexpr TOrdType OrdTypeOf() {
  using U = typename Underlying<T>::Type;
  constexpr bool s = std::is_signed_v<U>;
  if constexpr (sizeof(U) == 1) return s ? TOrdType::otSByte : TOrdType::otUByte;
  else if constexpr (sizeof(U) == 2) return s ? TOrdType::otSWord : TOrdType::otUWord;
  else if constexpr (sizeof(U) == 4) return s ? TOrdType::otSLong : TOrdType::otULong;
  else return s ? TOrdType::otSQWord : TOrdType::otUQWord;
}

std::string LastName(std::string_view qualified);
// The text form of a float of the given meaning.
std::string FloatText(double value, TFloatMeaning meaning);
std::vector<std::string> SplitNames(std::string_view list);
// Keeps a type description alive for the process and lists it.
const TTypeInfo* Keep(std::unique_ptr<TTypeInfo> type);

template <class E, std::size_t N>
constexpr bool Consecutive(const E (&values)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::int64_t>(values[i]) != static_cast<std::int64_t>(i)) return false;
  return true;
}
}  // namespace detail

template <class T>
const TTypeInfo* TypeInfoOf();

// ---------------------------------------------------------------------------

class TValue {
 public:
  TValue() noexcept = default;
  TValue(const TValue& other);
  TValue(TValue&& other) noexcept;
  TValue& operator=(const TValue& other);
  TValue& operator=(TValue&& other) noexcept;
  ~TValue() { Reset(); }

  // A value of a C++ type (objects are held by reference).
  template <class T>
  static TValue From(const T& value) {
    TValue v;
    v.Set(value);
    return v;
  }
  // A copy of the value of type stored at data; an empty value for no type.
  static TValue Make(const void* data, const TTypeInfo* type);
  // The default value of a type (0, empty text, unset reference, ...).
  static TValue Default(const TTypeInfo* type);
  // An ordinal type's value; raises EInvalidCast out of range.
  static TValue FromOrdinal(const TTypeInfo* type, std::int64_t ordinal);
  static TValue Empty() { return TValue(); }

  // Replaces the held value.
  template <class T>
  void Set(const T& value) {
    using S = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<S, TValue>) {
      *this = value;
    } else if constexpr (detail::ObjectPointer<S>) {
      SetRaw<TObject*>(TypeInfoOf<S>(), const_cast<TObject*>(static_cast<const TObject*>(value)));
    } else {
      SetRaw<S>(TypeInfoOf<S>(), value);
    }
  }
  // Replaces the held value with one of type (whose C++ type must be S).
  template <class S>
  void SetRaw(const TTypeInfo* type, const S& value) {
    if constexpr (sizeof(S) <= detail::kValueBufferSize && alignof(S) <= 16 &&
                  std::is_trivially_copyable_v<S>) {
      if (type_ != type) {
        Reset();
        type_ = type;
      }
      std::memcpy(buf_, &value, sizeof(S));
      return;
    }
    Reset();
    Init(type);
    *static_cast<S*>(Data()) = value;
  }

  void Reset() noexcept;

  // No type, or an unset reference, an unassigned event or a dynamic array
  // of length 0.
  bool IsEmpty() const;
  const TTypeInfo* TypeInfo() const { return type_; }
  // tkUnknown for a value without type.
  TTypeKind Kind() const { return type_ ? type_->Kind() : TTypeKind::tkUnknown; }
  bool IsObject() const { return Kind() == TTypeKind::tkClass; }
  bool IsOrdinal() const { return type_ && type_->IsOrdinal(); }

  // Typed reads. Each raises EInvalidCast when the value does not convert.
  std::int64_t AsOrdinal() const;
  int AsInteger() const;
  std::int64_t AsInt64() const { return AsOrdinal(); }
  double AsExtended() const;
  double AsDouble() const { return AsExtended(); }
  bool AsBoolean() const;
  std::string AsString() const;
  TObject* AsObject() const;
  TClass AsClass() const;

  // Conversion to T: the same type, or a compatible one (ordinals in range,
  // an ordinal to a float, string kinds among themselves, an object to a
  // class it inherits from). An empty value converts to T's default.
  template <class T>
  bool TryAsType(T& out) const {
    using S = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<S, TValue>) {
      out = *this;
      return true;
    } else if constexpr (detail::ObjectPointer<S>) {
      TObject* o = nullptr;
      if (!ConvertTo(TypeInfoOf<S>(), &o)) return false;
      out = static_cast<S>(o);
      return true;
    } else {
      const TTypeInfo* target = TypeInfoOf<S>();
      if (type_ == target) {
        out = *static_cast<const S*>(Data());
        return true;
      }
      S tmp{};
      if (!ConvertTo(target, &tmp)) return false;
      out = std::move(tmp);
      return true;
    }
  }
  template <class T>
  T AsType() const {
    using S = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<S, TValue>) {
      return *this;
    } else if constexpr (detail::ObjectPointer<S>) {
      S out{};
      if (!TryAsType(out)) ThrowInvalidCast(TypeInfoOf<S>());
      return out;
    } else {
      const TTypeInfo* target = TypeInfoOf<S>();
      if (type_ == target) return *static_cast<const S*>(Data());
      S out{};
      if (!ConvertTo(target, &out)) ThrowInvalidCast(target);
      return out;
    }
  }
  template <class T>
  bool IsType() const {
    std::remove_cvref_t<T> probe{};
    return TryAsType(probe);
  }

  // Converts into storage of target's C++ type at out; false when the value
  // does not convert.
  bool ConvertTo(const TTypeInfo* target, void* out) const;

  // Dynamic and static arrays.
  std::size_t GetArrayLength() const;
  TValue GetArrayElement(std::size_t index) const;
  void SetArrayElement(std::size_t index, const TValue& value);
  // A record field's value by name (ignoring case); raises ERttiError when
  // the value is not a record or has no such field.
  TValue GetField(std::string_view name) const;
  void SetField(std::string_view name, const TValue& value);

  // The held value's storage (of the type's C++ type); null when empty.
  const void* GetReferenceToRawData() const { return type_ ? Data() : nullptr; }
  void* GetReferenceToRawData() { return type_ ? Data() : nullptr; }

  // The text form used by object dumps and live watches: integers in
  // decimal, text unchanged, enumerations by name, sets as "[a,b]", floats
  // shortest, objects as "(TFoo @ 00007F...)", "(empty)" for no value.
  std::string ToString() const;

 private:
  void Init(const TTypeInfo* type, const void* src = nullptr);
  void* Data() { return type_->Ops().inplace ? static_cast<void*>(buf_) : heap(); }
  const void* Data() const {
    return type_->Ops().inplace ? static_cast<const void*>(buf_) : heap();
  }
  void* heap() const {
    void* p;
    std::memcpy(&p, buf_, sizeof p);
    return p;
  }
  [[noreturn]] void ThrowInvalidCast(const TTypeInfo* target) const;

  const TTypeInfo* type_ = nullptr;
  alignas(16) unsigned char buf_[detail::kValueBufferSize];
};

// ---------------------------------------------------------------------------
// Descriptions of C++ types.

template <class T, class Enable = void>
struct TypeOf;  // undescribed types fail here at compile time

// Enumerations, records and named sets are described by a function found
// through their namespace (written by RTL_ENUM, RTL_RECORD, RTL_SET_TYPE).
void RtlTypeInfoOf(struct TNoTypeInfo*);
template <class T>
concept AdlDescribed = requires(T* p) {
  { RtlTypeInfoOf(p) } -> std::convertible_to<const TTypeInfo*>;
};

template <class T>
const TTypeInfo* TypeInfoOf() {
  using S = std::remove_cv_t<T>;
  if constexpr (AdlDescribed<S>) {
    return RtlTypeInfoOf(static_cast<S*>(nullptr));
  } else {
    return TypeOf<S>::Get();
  }
}

namespace detail {
template <class T>
const TTypeInfo* OrdinalType(TTypeKind kind, const char* name, std::int64_t lo, std::int64_t hi) {
  static const TTypeInfo* info = Keep(std::make_unique<TOrdinalTypeInfo>(
      kind, name, "System", OpsOf<T>(), OrdTypeOf<T>(), lo, hi));
  return info;
}
template <class T>
const TTypeInfo* IntegerType(const char* name) {
  constexpr TTypeKind kind = sizeof(T) == 8 ? TTypeKind::tkInt64 : TTypeKind::tkInteger;
  constexpr std::int64_t lo = static_cast<std::int64_t>(std::numeric_limits<T>::min());
  // UInt64's top half does not fit the signed range: stored as -1.
  constexpr std::int64_t hi = static_cast<std::int64_t>(std::numeric_limits<T>::max());
  return OrdinalType<T>(kind, name, lo, hi);
}
template <class S>
const TTypeInfo* StringType(TTypeKind kind, const char* name) {
  static const TTypeInfo* info = Keep(std::make_unique<TStringTypeInfo>(
      kind, name, "System", OpsOf<S>(),
      [](const void* d) -> std::string {
        if constexpr (std::is_same_v<S, WideString>) return UTF16ToUTF8(*static_cast<const S*>(d));
        else return std::string(*static_cast<const S*>(d));
      },
      [](void* d, const std::string& t) {
        if constexpr (std::is_same_v<S, WideString>) *static_cast<S*>(d) = S(UTF8ToUTF16(t));
        else *static_cast<S*>(d) = S(t);
      }));
  return info;
}
}  // namespace detail

#define RTL_INTEGER_TYPE(CppType, Name)                                                    \
  template <>                                                                              \
  struct TypeOf<CppType> {                                                                 \
    static const TTypeInfo* Get() { return detail::IntegerType<CppType>(Name); }            \
  };
RTL_INTEGER_TYPE(signed char, "ShortInt")
RTL_INTEGER_TYPE(unsigned char, "Byte")
RTL_INTEGER_TYPE(short, "SmallInt")
RTL_INTEGER_TYPE(unsigned short, "Word")
RTL_INTEGER_TYPE(int, "Integer")
RTL_INTEGER_TYPE(unsigned int, "Cardinal")
RTL_INTEGER_TYPE(long, "Int64")
RTL_INTEGER_TYPE(unsigned long, "UInt64")
RTL_INTEGER_TYPE(long long, "Int64")
RTL_INTEGER_TYPE(unsigned long long, "UInt64")
#undef RTL_INTEGER_TYPE

template <>
struct TypeOf<char> {
  static const TTypeInfo* Get() {
    return detail::OrdinalType<char>(TTypeKind::tkChar, "AnsiChar", 0, 255);
  }
};
template <>
struct TypeOf<char16_t> {
  static const TTypeInfo* Get() {
    return detail::OrdinalType<char16_t>(TTypeKind::tkWChar, "Char", 0, 0xFFFF);
  }
};
template <>
struct TypeOf<wchar_t> {
  static const TTypeInfo* Get() {
    return detail::OrdinalType<wchar_t>(TTypeKind::tkWChar, "UCS4Char", 0, 0x10FFFF);
  }
};
template <>
struct TypeOf<bool> {
  static const TTypeInfo* Get();
};

template <class F>
struct TypeOf<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static const TTypeInfo* Get() {
    static const TTypeInfo* info = detail::Keep(std::make_unique<TFloatTypeInfo>(
        sizeof(F) == 4 ? "Single" : sizeof(F) == 8 ? "Double" : "Extended", "System",
        detail::OpsOf<F>(),
        sizeof(F) == 4 ? TFloatType::ftSingle
                       : sizeof(F) == 8 ? TFloatType::ftDouble : TFloatType::ftExtended));
    return info;
  }
};

// Date-times: doubles that know their calendar meaning.
template <>
struct TypeOf<TDateTime> {
  static const TTypeInfo* Get();
};
template <>
struct TypeOf<TDate> {
  static const TTypeInfo* Get();
};
template <>
struct TypeOf<TTime> {
  static const TTypeInfo* Get();
};

// Variants.
class TVariantTypeInfo : public TTypeInfo {
 public:
  // Text form: the plain text; "(array)" or "(error)" where a variant has none.
  using TTypeInfo::TTypeInfo;
};
template <>
struct TypeOf<Variant> {
  static const TTypeInfo* Get();
};

template <>
struct TypeOf<std::string> {
  static const TTypeInfo* Get() {
    return detail::StringType<std::string>(TTypeKind::tkUString, "string");
  }
};
template <>
struct TypeOf<ShortString> {
  static const TTypeInfo* Get() {
    return detail::StringType<ShortString>(TTypeKind::tkString, "ShortString");
  }
};
template <>
struct TypeOf<AnsiString> {
  static const TTypeInfo* Get() {
    return detail::StringType<AnsiString>(TTypeKind::tkLString, "AnsiString");
  }
};
template <>
struct TypeOf<WideString> {
  static const TTypeInfo* Get() {
    return detail::StringType<WideString>(TTypeKind::tkWString, "WideString");
  }
};

// Objects: T* of a reflected class is described by the class itself.
template <class T>
struct TypeOf<T*, std::enable_if_t<detail::DescribedClass<std::remove_cv_t<T>>>> {
  static const TTypeInfo* Get();  // defined in rtl/Object.h
};

// Any other pointer.
template <class T>
struct TypeOf<T*, std::enable_if_t<!detail::DescribedClass<std::remove_cv_t<T>>>> {
  static const TTypeInfo* Get() {
    static const TTypeInfo* info = detail::Keep(std::make_unique<TReferenceTypeInfo>(
        TTypeKind::tkPointer, "Pointer", "System", detail::OpsOf<T*>(),
        [](const void* d) -> const void* { return *static_cast<T* const*>(d); }));
    return info;
  }
};

// Class references.
template <>
struct TypeOf<TClass> {
  static const TTypeInfo* Get();
};

// Dynamic arrays.
template <class T>
struct TypeOf<std::vector<T>> {
  using V = std::vector<T>;
  static const TTypeInfo* Get() {
    static const TTypeInfo* info = detail::Keep(std::make_unique<TDynArrayTypeInfo>(
        "TArray<" + TypeInfoOf<T>()->QualifiedName() + ">", "System", detail::OpsOf<V>(),
        &TypeInfoOf<T>,
        TDynArrayTypeInfo::Access{
            [](const void* a) { return static_cast<const V*>(a)->size(); },
            [](void* a, std::size_t n) { static_cast<V*>(a)->resize(n); },
            [](const void* a, std::size_t i) { return TValue::From<T>((*static_cast<const V*>(a))[i]); },
            [](void* a, std::size_t i, const TValue& v) {
              (*static_cast<V*>(a))[i] = v.AsType<T>();
            }}));
    return info;
  }
};
template <>
struct TypeOf<std::vector<bool>>;  // not an addressable array: not described

// Static arrays.
template <class T, std::size_t N>
struct TypeOf<std::array<T, N>> {
  using A = std::array<T, N>;
  static const TTypeInfo* Get() {
    static const TTypeInfo* info = detail::Keep(std::make_unique<TArrayTypeInfo>(
        "array[0.." + std::to_string(N == 0 ? 0 : N - 1) + "] of " + TypeInfoOf<T>()->Name(),
        "System", detail::OpsOf<A>(), &TypeInfoOf<T>, N,
        [](const void* a, std::size_t i) { return TValue::From<T>((*static_cast<const A*>(a))[i]); }));
    return info;
  }
};

// Events.
template <class R, class... A>
struct TypeOf<TEvent<R(A...)>> {
  using E = TEvent<R(A...)>;
  static const TTypeInfo* Get() {
    static const TTypeInfo* info = detail::Keep(std::make_unique<TMethodTypeInfo>(
        std::is_same_v<E, TNotifyEvent> ? "TNotifyEvent" : "TMethod",
        std::is_same_v<E, TNotifyEvent> ? "System.Classes" : "System", detail::OpsOf<E>(),
        typeid(R(A...)),
        TMethodTypeInfo::Access{
            [](const void* e) { return static_cast<const E*>(e)->Data(); },
            [](const void* e) -> const TMethodCode& { return static_cast<const E*>(e)->Code(); },
            [](void* e, TObject* data, const TMethodInfo& m) { return static_cast<E*>(e)->Bind(data, m); },
            [](void* e) { *static_cast<E*>(e) = E(); }}));
    return info;
  }
};

// Procedure references.
template <class R, class... A>
struct TypeOf<std::function<R(A...)>> {
  using F = std::function<R(A...)>;
  static const TTypeInfo* Get() {
    static const TTypeInfo* info = detail::Keep(std::make_unique<TReferenceTypeInfo>(
        TTypeKind::tkProcedure, "TProc", "System.SysUtils", detail::OpsOf<F>(),
        [](const void* d) -> const void* { return *static_cast<const F*>(d) ? d : nullptr; }));
    return info;
  }
};

// Interfaces: shared references to an abstract class. The interface may name
// itself with static constexpr members InterfaceName and InterfaceUnit.
template <class I>
struct TypeOf<std::shared_ptr<I>> {
  using P = std::shared_ptr<I>;
  static const TTypeInfo* Get() {
    static const TTypeInfo* info = [] {
      const char* name = "IInterface";
      const char* unit = "System";
      if constexpr (requires { I::InterfaceName; }) name = I::InterfaceName;
      if constexpr (requires { I::InterfaceUnit; }) unit = I::InterfaceUnit;
      return detail::Keep(std::make_unique<TReferenceTypeInfo>(
          TTypeKind::tkInterface, name, unit, detail::OpsOf<P>(),
          [](const void* d) -> const void* { return static_cast<const P*>(d)->get(); }));
    }();
    return info;
  }
};

namespace detail {
template <class S, class E>
std::unique_ptr<TSetTypeInfo> MakeSetType(std::string name, std::string unit) {
  const TTypeInfo* element = TypeInfoOf<E>();
  return std::make_unique<TSetTypeInfo>(
      std::move(name), std::move(unit), OpsOf<S>(), element->As<TOrdinalTypeInfo>(),
      [](const void* s, int ord) { return static_cast<const S*>(s)->ContainsOrdinal(ord); },
      [](void* s, int ord) { static_cast<S*>(s)->IncludeOrdinal(ord); },
      [](void* s) { static_cast<S*>(s)->Clear(); });
}
}  // namespace detail

// Anonymous sets ("set of TFoo").
template <class E>
struct TypeOf<TSet<E>> {
  static const TTypeInfo* Get() {
    static const TTypeInfo* info =
        detail::Keep(detail::MakeSetType<TSet<E>, E>("set of " + TypeInfoOf<E>()->Name(), TypeInfoOf<E>()->UnitName()));
    return info;
  }
};

// Distinct scalars take their base's kind under their own name.
template <class Base, TFixedName Name, TFixedName Unit>
struct TypeOf<TDistinct<Base, Name, Unit>> {
  using D = TDistinct<Base, Name, Unit>;
  static_assert(sizeof(D) == sizeof(Base), "a distinct type is stored as its base");
  static const TTypeInfo* Get() {
    static const TTypeInfo* info = [] {
      const TTypeInfo* base = TypeInfoOf<Base>();
      if (auto f = base->As<TFloatTypeInfo>())
        return detail::Keep(std::make_unique<TFloatTypeInfo>(Name.text, Unit.text, detail::OpsOf<D>(),
                                                             f->FloatType()));
      auto o = base->As<TOrdinalTypeInfo>();
      return detail::Keep(std::make_unique<TOrdinalTypeInfo>(
          o->Kind(), Name.text, Unit.text, detail::OpsOf<D>(), o->OrdType(), o->MinValue(), o->MaxValue()));
    }();
    return info;
  }
};

// ---------------------------------------------------------------------------
// Describing enumerations and records.

namespace detail {
template <class E>
const TTypeInfo* DescribeEnum(const char* name, const char* unit, const char* names) {
  static const TTypeInfo* info = Keep(std::make_unique<TEnumTypeInfo>(
      LastName(name), unit, OpsOf<E>(), OrdTypeOf<E>(), SplitNames(names)));
  return info;
}

// Member pointer traits.
template <class M>
struct MemberOf;
template <class B, class T>
struct MemberOf<T B::*> {
  using Class = B;
  using Value = T;
};
}  // namespace detail

// Reads and writes a data member of Owner; for classes the instance pointer
// is the TObject.
template <class Owner, class M, bool IsClass>
class TFieldAccess final : public TMemberAccess {
 public:
  using T = typename detail::MemberOf<M>::Value;
  explicit TFieldAccess(M member) : member_(member) {}
  bool CanRead() const override { return true; }
  bool CanWrite() const override { return !IsOwning; }
  void Read(const void* instance, TValue& out) const override {
    const T& v = Self(instance)->*member_;
    if constexpr (IsOwning) out.Set(v.get());
    else out.Set(v);
  }
  void Write(void* instance, const TValue& value) const override {
    if constexpr (IsOwning) {
      throw ERttiError("An owning reference cannot be written");
    } else {
      const_cast<Owner*>(Self(instance))->*member_ = value.AsType<T>();
    }
  }

 private:
  static constexpr bool IsOwning = requires(const T& t) { t.get(); typename T::deleter_type; };
  static const Owner* Self(const void* instance) {
    if constexpr (IsClass) return static_cast<const Owner*>(static_cast<const TObject*>(instance));
    else return static_cast<const Owner*>(instance);
  }
  M member_;
};

namespace detail {
// The described type of a member of C++ type T (an owning reference to an
// object is described as the object).
template <class T>
struct MemberType {
  using Type = T;
};
template <class T, class D>
struct MemberType<std::unique_ptr<T, D>> {
  using Type = T*;
};
}  // namespace detail

// Builds a record's description; see RTL_RECORD.
template <class R>
class TRecordBuilder {
 public:
  explicit TRecordBuilder(TRecordTypeInfo& info) : info_(info) {}

  template <class M>
  TRecordBuilder& Field(std::string name, M member) {
    static_assert(std::is_member_object_pointer_v<M>, "a field is a data member");
    static_assert(std::is_base_of_v<typename detail::MemberOf<M>::Class, R> ||
                      std::is_same_v<typename detail::MemberOf<M>::Class, R>,
                  "the field is not a member of the record");
    using T = typename detail::MemberType<typename detail::MemberOf<M>::Value>::Type;
    if (info_.GetField(name)) throw ERttiError("Duplicate field " + name + " in " + info_.Name());
    info_.AddField(std::make_unique<TFieldInfo>(std::move(name), TMemberVisibility::mvPublic, &info_,
                                                &TypeInfoOf<T>,
                                                std::make_unique<TFieldAccess<R, M, false>>(member)));
    last_ = info_.GetFields().back().get();
    return *this;
  }
  // An attribute on the last field.
  template <class A>
  TRecordBuilder& With(A attribute) {
    static_assert(std::is_base_of_v<TCustomAttribute, A>, "attributes derive from TCustomAttribute");
    if (last_) const_cast<TFieldInfo*>(last_)->AddAttribute(std::make_shared<const A>(std::move(attribute)));
    return *this;
  }
  // A record with its own initialise/finalise steps.
  TRecordBuilder& Managed() {
    info_.SetManaged();
    return *this;
  }
  TRecordBuilder& NotPublicType() {
    info_.SetPublicType(false);
    return *this;
  }

 private:
  TRecordTypeInfo& info_;
  const TFieldInfo* last_ = nullptr;
};

namespace detail {
template <class R>
const TTypeInfo* DescribeRecord(const char* name, const char* unit) {
  static const TTypeInfo* info = [&] {
    auto rec = std::make_unique<TRecordTypeInfo>(LastName(name), unit, OpsOf<R>());
    TRecordBuilder<R> builder(*rec);
    RtlDescribeRecord(builder);
    return Keep(std::move(rec));
  }();
  return info;
}
}  // namespace detail

}  // namespace rtl

// Describes an enumeration E whose values are listed in ordinal order from 0.
// At namespace scope next to E; RTL_ENUM_MEMBER inside the class for a
// nested enumeration.
#define RTL_ENUM(E, Unit, ...)                                                              \
  inline const ::rtl::TTypeInfo* RtlTypeInfoOf(E*) {                                        \
    using enum E;                                                                           \
    static constexpr E rtlValues[] = {__VA_ARGS__};                                         \
    static_assert(::rtl::detail::Consecutive(rtlValues),                                    \
                  "list the values of " #E " in ordinal order from 0");                     \
    return ::rtl::detail::DescribeEnum<E>(#E, Unit, #__VA_ARGS__);                          \
  }
#define RTL_ENUM_MEMBER(E, Unit, ...)                                                       \
  friend const ::rtl::TTypeInfo* RtlTypeInfoOf(E*) {                                        \
    using enum E;                                                                           \
    static constexpr E rtlValues[] = {__VA_ARGS__};                                         \
    static_assert(::rtl::detail::Consecutive(rtlValues),                                    \
                  "list the values of " #E " in ordinal order from 0");                     \
    return ::rtl::detail::DescribeEnum<E>(#E, Unit, #__VA_ARGS__);                          \
  }

// Describes a record R; the block that follows lists its fields through r.
#define RTL_RECORD(R, Unit)                                                                 \
  inline void RtlDescribeRecord(::rtl::TRecordBuilder<R>& r);                               \
  inline const ::rtl::TTypeInfo* RtlTypeInfoOf(R*) {                                        \
    return ::rtl::detail::DescribeRecord<R>(#R, Unit);                                      \
  }                                                                                         \
  inline void RtlDescribeRecord([[maybe_unused]] ::rtl::TRecordBuilder<R>& r)

// Declares the named set type Name of the enumeration E.
#define RTL_SET_TYPE(Name, E, Unit)                                                         \
  struct Name : ::rtl::TSet<E> {                                                            \
    using ::rtl::TSet<E>::TSet;                                                             \
    Name() = default;                                                                       \
    Name(const ::rtl::TSet<E>& s) : ::rtl::TSet<E>(s) {}                                    \
  };                                                                                        \
  inline const ::rtl::TTypeInfo* RtlTypeInfoOf(Name*) {                                     \
    static const ::rtl::TTypeInfo* info =                                                   \
        ::rtl::detail::Keep(::rtl::detail::MakeSetType<Name, E>(#Name, Unit));              \
    return info;                                                                            \
  }
