#pragma once

// Run-time type description: what a type is (kind, names) and, for classes
// and records, their members. Values of described types are held by TValue
// (rtl/Value.h); classes are declared reflected with the macros of
// rtl/Object.h, enumerations, sets and records with those of rtl/Value.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "rtl/Exception.h"

namespace rtl {

class TValue;
class TObject;
class TComponent;
class TCollection;
class TCollectionItem;
class TClassInfo;
struct TMethodCode;

// A class reference ("class of TObject").
using TClass = const TClassInfo*;

enum class TTypeKind {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
  tkClassRef,
  tkPointer,
  tkProcedure,
  tkMRecord
};

// The kind's name as the design writes it ("tkInteger", ...).
const char* TypeKindName(TTypeKind kind);

enum class TMemberVisibility { mvPrivate, mvProtected, mvPublic, mvPublished };

// How an ordinal is stored: width and signedness.
enum class TOrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong, otSQWord, otUQWord };

enum class TFloatType { ftSingle, ftDouble, ftExtended };

// Which calendar meaning a float type carries.
enum class TFloatMeaning { fmPlain, fmDateTime, fmDate, fmTime };

// Raised when a value is read or converted as a type it does not hold.
class EInvalidCast : public Exception {
 public:
  using Exception::Exception;
};

// Raised for misuse of the description: a missing member, a read-only
// property written, a bad element name.
class ERttiError : public Exception {
 public:
  using Exception::Exception;
};

// A set element name that is not a value of the element type.
class EPropertyConvertError : public Exception {
 public:
  using Exception::Exception;
};

// How a TValue stores, copies and frees a value of one C++ type.
struct TValueOps {
  std::size_t size = 0;
  std::size_t align = 0;
  bool trivial = false;   // copy with memcpy, nothing to free
  bool inplace = false;   // fits TValue's buffer (else on the heap)
  void (*construct)(void* dst) = nullptr;
  void (*copy)(void* dst, const void* src) = nullptr;
  void (*move)(void* dst, void* src) = nullptr;  // move-construct dst, src stays valid
  void (*destroy)(void* p) = nullptr;
  void* (*clone)(const void* src) = nullptr;     // on the heap: a copy, or default when src is null
  void (*deallocate)(void* p) = nullptr;
};

// Base of every type description.
class TTypeInfo {
 public:
  TTypeInfo(TTypeKind kind, std::string name, std::string unit, const TValueOps* ops);
  TTypeInfo(const TTypeInfo&) = delete;
  TTypeInfo& operator=(const TTypeInfo&) = delete;
  virtual ~TTypeInfo();

  TTypeKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  // Unit-qualified ("System.Integer", "liblogtest.tLogClassCFG").
  const std::string& QualifiedName() const { return qualifiedName_; }
  const std::string& UnitName() const { return unit_; }
  // Declared for use outside its module.
  bool IsPublicType() const { return public_; }
  const TValueOps& Ops() const { return *ops_; }

  bool IsOrdinal() const;
  bool IsString() const;

  // Text form of a value of this type stored at data (see TValue::ToString
  // and rtl/ValueVisitor.h).
  std::string ValueToString(const void* data) const;
  // True when the value at data is "empty": an unset reference or event, or a
  // dynamic array of length 0.
  virtual bool ValueIsEmpty(const void* data) const;

  template <class T>
  const T* As() const {
    return dynamic_cast<const T*>(this);
  }

  void SetPublicType(bool value) { public_ = value; }

 protected:
  void SetNames(std::string name, std::string unit);
  void SetKind(TTypeKind kind) { kind_ = kind; }

 private:
  TTypeKind kind_;
  std::string name_;
  std::string unit_;
  std::string qualifiedName_;
  bool public_ = true;
  const TValueOps* ops_;
};

// Integer, int64, char, wide char and enumeration types.
class TOrdinalTypeInfo : public TTypeInfo {
 public:
  TOrdinalTypeInfo(TTypeKind kind, std::string name, std::string unit, const TValueOps* ops,
                   TOrdType ordType, std::int64_t minValue, std::int64_t maxValue);

  TOrdType OrdType() const { return ordType_; }
  std::int64_t MinValue() const { return min_; }
  std::int64_t MaxValue() const { return max_; }
  bool IsUnsigned() const;

  std::int64_t GetOrdinal(const void* data) const;
  // Raises EInvalidCast when the value is outside MinValue..MaxValue.
  void SetOrdinal(void* data, std::int64_t value) const;
  bool InRange(std::int64_t value) const;


 private:
  TOrdType ordType_;
  std::int64_t min_, max_;
};

// Enumerations; Boolean is the enumeration whose base type is Boolean.
class TEnumTypeInfo : public TOrdinalTypeInfo {
 public:
  TEnumTypeInfo(std::string name, std::string unit, const TValueOps* ops, TOrdType ordType,
                std::vector<std::string> names, const TEnumTypeInfo* baseType = nullptr);

  // Value names from the lowest ordinal to the highest.
  const std::vector<std::string>& Names() const { return names_; }
  // The name of an ordinal; empty when out of range.
  std::string GetEnumName(std::int64_t ordinal) const;
  // The ordinal of a name, ignoring case; -1 when none.
  std::int64_t GetEnumValue(std::string_view name) const;
  const TEnumTypeInfo* BaseType() const { return base_ ? base_ : this; }
  bool IsBoolean() const;


 private:
  std::vector<std::string> names_;
  const TEnumTypeInfo* base_;
};

// Sets of an ordinal element type (ordinals 0..255).
class TSetTypeInfo : public TTypeInfo {
 public:
  TSetTypeInfo(std::string name, std::string unit, const TValueOps* ops,
               const TOrdinalTypeInfo* elementType, bool (*contains)(const void*, int),
               void (*include)(void*, int), void (*clear)(void*));

  const TOrdinalTypeInfo* ElementType() const { return element_; }
  bool Contains(const void* set, int ordinal) const { return contains_(set, ordinal); }
  void Include(void* set, int ordinal) const { include_(set, ordinal); }
  void Clear(void* set) const { clear_(set); }

  // The set as a bit mask: bit n for ordinal n (ordinals 0..63).
  std::uint64_t ToMask(const void* set) const;
  // Replaces the set by the ordinals of the mask; false (and the set
  // unchanged) when the mask holds a bit outside the element type.
  bool FromMask(void* set, std::uint64_t mask) const;

  // "[a,b]" (element names in ordinal order), or "a,b" without brackets.
  std::string SetToString(const void* set, bool brackets = true) const;
  // Accepts the names separated by commas, with or without brackets and
  // blanks, ignoring case; raises EPropertyConvertError for an unknown name.
  void StringToSet(std::string_view text, void* set) const;


 private:
  const TOrdinalTypeInfo* element_;
  bool (*contains_)(const void*, int);
  void (*include_)(void*, int);
  void (*clear_)(void*);
};

class TFloatTypeInfo : public TTypeInfo {
 public:
  TFloatTypeInfo(std::string name, std::string unit, const TValueOps* ops, TFloatType floatType,
                 TFloatMeaning meaning = TFloatMeaning::fmPlain);

  TFloatType FloatType() const { return floatType_; }
  TFloatMeaning Meaning() const { return meaning_; }
  bool IsDateTime() const { return meaning_ == TFloatMeaning::fmDateTime; }
  bool IsDate() const { return meaning_ == TFloatMeaning::fmDate; }
  bool IsTime() const { return meaning_ == TFloatMeaning::fmTime; }

  double GetFloat(const void* data) const;
  void SetFloat(void* data, double value) const;


 private:
  TFloatType floatType_;
  TFloatMeaning meaning_;
};

// Text types. Unicode strings are std::string (UTF-8); the short, long (ANSI)
// and wide string kinds have their own C++ types (rtl/Value.h).
class TStringTypeInfo : public TTypeInfo {
 public:
  TStringTypeInfo(TTypeKind kind, std::string name, std::string unit, const TValueOps* ops,
                  std::string (*get)(const void*), void (*set)(void*, const std::string&));

  std::string GetText(const void* data) const { return get_(data); }
  void SetText(void* data, const std::string& text) const { set_(data, text); }


 private:
  std::string (*get_)(const void*);
  void (*set_)(void*, const std::string&);
};

// Raw pointers, interfaces, class references and procedure references: types
// whose only question is whether they hold something.
class TReferenceTypeInfo : public TTypeInfo {
 public:
  TReferenceTypeInfo(TTypeKind kind, std::string name, std::string unit, const TValueOps* ops,
                     const void* (*address)(const void*));

  // The address the value refers to (null when unset).
  const void* Address(const void* data) const { return address_(data); }

  bool ValueIsEmpty(const void* data) const override { return address_(data) == nullptr; }

 private:
  const void* (*address_)(const void*);
};

// Class references (TClass).
class TClassRefTypeInfo : public TReferenceTypeInfo {
 public:
  TClassRefTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                    TClass (*metaclass)());

  // The class the reference is declared for (TObject for TClass).
  TClass MetaclassType() const { return metaclass_(); }

 private:
  TClass (*metaclass_)();
};

class TMethodInfo;

// Events: a method bound to an object (rtl/Event.h).
class TMethodTypeInfo : public TTypeInfo {
 public:
  struct Access {
    TObject* (*data)(const void*);
    const TMethodCode& (*code)(const void*);
    bool (*bind)(void*, TObject*, const TMethodInfo&);
    void (*clear)(void*);
  };
  TMethodTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                  const std::type_info& signature, Access access);

  const std::type_info& Signature() const { return signature_; }
  TObject* GetData(const void* event) const { return access_.data(event); }
  const TMethodCode& GetCode(const void* event) const { return access_.code(event); }
  bool IsAssigned(const void* event) const { return GetData(event) != nullptr; }
  // The published method name of a bound event; empty when unset or unknown.
  std::string MethodName(const void* event) const;
  // Binds the event to a published method of data; false when the method's
  // signature differs from the event's.
  bool Bind(void* event, TObject* data, const TMethodInfo& method) const;
  void Clear(void* event) const { access_.clear(event); }

  bool ValueIsEmpty(const void* data) const override { return !IsAssigned(data); }

 private:
  const std::type_info& signature_;
  Access access_;
};

// Dynamic arrays (std::vector<T>).
class TDynArrayTypeInfo : public TTypeInfo {
 public:
  struct Access {
    std::size_t (*length)(const void*);
    void (*setLength)(void*, std::size_t);
    TValue (*get)(const void*, std::size_t);
    void (*set)(void*, std::size_t, const TValue&);
  };
  TDynArrayTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                    const TTypeInfo* (*elementType)(), Access access);

  const TTypeInfo* ElementType() const { return element_(); }
  std::size_t Length(const void* array) const { return access_.length(array); }
  void SetLength(void* array, std::size_t length) const { access_.setLength(array, length); }
  // Element access; raises ERttiError for an index out of range.
  TValue GetElement(const void* array, std::size_t index) const;
  void SetElement(void* array, std::size_t index, const TValue& value) const;
  // A new array value of this type with length default elements.
  TValue Create(std::size_t length) const;

  bool ValueIsEmpty(const void* data) const override { return Length(data) == 0; }

 private:
  const TTypeInfo* (*element_)();
  Access access_;
};

// Static arrays (std::array<T, N>): described so that they can be refused.
class TArrayTypeInfo : public TTypeInfo {
 public:
  TArrayTypeInfo(std::string name, std::string unit, const TValueOps* ops,
                 const TTypeInfo* (*elementType)(), std::size_t count,
                 TValue (*get)(const void*, std::size_t));

  const TTypeInfo* ElementType() const { return element_(); }
  std::size_t ElementCount() const { return count_; }
  TValue GetElement(const void* array, std::size_t index) const;


 private:
  const TTypeInfo* (*element_)();
  std::size_t count_;
  TValue (*get_)(const void*, std::size_t);
};

// ---------------------------------------------------------------------------
// Members of classes and records.

// Base of attribute classes attached to classes and their members.
class TCustomAttribute {
 public:
  virtual ~TCustomAttribute();
};

using TAttributes = std::vector<std::shared_ptr<const TCustomAttribute>>;

// The first attribute of class A among these, or null.
template <class A>
const A* FindAttribute(const TAttributes& attributes) {
  for (const auto& a : attributes)
    if (auto p = dynamic_cast<const A*>(a.get())) return p;
  return nullptr;
}

// Reads and writes one member on an instance. For class members the instance
// is the object's TObject part (a const TObject*, never a pointer to the
// derived class); for record fields it is the record.
class TMemberAccess {
 public:
  virtual ~TMemberAccess();
  virtual bool CanRead() const = 0;
  virtual bool CanWrite() const = 0;
  virtual void Read(const void* instance, TValue& out) const = 0;
  virtual void Write(void* instance, const TValue& value) const = 0;
};

class TMemberInfo {
 public:
  TMemberInfo(std::string name, TMemberVisibility visibility, const TTypeInfo* parent);
  virtual ~TMemberInfo();

  const std::string& Name() const { return name_; }
  TMemberVisibility Visibility() const { return visibility_; }
  bool IsPublished() const { return visibility_ == TMemberVisibility::mvPublished; }
  // The class or record that declares the member.
  const TTypeInfo* Parent() const { return parent_; }

  const TAttributes& GetAttributes() const { return attributes_; }
  template <class A>
  const A* GetAttribute() const {
    return FindAttribute<A>(attributes_);
  }
  template <class A>
  bool HasAttribute() const {
    return GetAttribute<A>() != nullptr;
  }
  void AddAttribute(std::shared_ptr<const TCustomAttribute> attribute);

 private:
  std::string name_;
  TMemberVisibility visibility_;
  const TTypeInfo* parent_;
  TAttributes attributes_;
};

// A value member: a property or a field.
class TDataMemberInfo : public TMemberInfo {
 public:
  TDataMemberInfo(std::string name, TMemberVisibility visibility, const TTypeInfo* parent,
                  const TTypeInfo* (*type)(), std::unique_ptr<TMemberAccess> access);
  ~TDataMemberInfo() override;

  const TTypeInfo* DataType() const { return type_(); }
  TTypeKind Kind() const { return DataType()->Kind(); }
  bool IsReadable() const { return access_->CanRead(); }
  bool IsWritable() const { return access_->CanWrite(); }

  // Members of classes, on an object. Taking TObject* makes every caller's
  // pointer convert to the object's TObject part, which need not be its
  // first base. The object must be of the member's class (or derived).
  // Raise ERttiError when the member cannot be read or written or is a
  // record field;
  // EInvalidCast when the value does not convert to the member's type.
  TValue GetValue(const TObject* instance) const;
  void GetValue(const TObject* instance, TValue& out) const;
  void SetValue(TObject* instance, const TValue& value) const;
  // Fields of records, on the record itself (the same errors; ERttiError
  // for a member of a class).
  TValue GetRecordValue(const void* record) const;
  void GetRecordValue(const void* record, TValue& out) const;
  void SetRecordValue(void* record, const TValue& value) const;

 private:
  void Read(const void* instance, TValue& out) const;
  void Write(void* instance, const TValue& value) const;
  void CheckOwner() const;
  void CheckRecord() const;

  const TTypeInfo* (*type_)();
  std::unique_ptr<TMemberAccess> access_;
  bool classMember_;  // declared by a class, not a record
};

class TPropertyInfo : public TDataMemberInfo {
 public:
  using TDataMemberInfo::TDataMemberInfo;
  const TTypeInfo* PropertyType() const { return DataType(); }
  // Getter and setter presence.
  bool HasGetter() const { return IsReadable(); }
  bool HasSetter() const { return IsWritable(); }
};

class TFieldInfo : public TDataMemberInfo {
 public:
  using TDataMemberInfo::TDataMemberInfo;
  const TTypeInfo* FieldType() const { return DataType(); }
};

// Bytes of a pointer to member function: identifies a method.
struct TMethodCode {
  alignas(void*) unsigned char bytes[16] = {};
  bool operator==(const TMethodCode& other) const;
  bool IsNull() const;
};

// A method of a class, known by name (published methods bind events).
class TMethodInfo : public TMemberInfo {
 public:
  using Thunk = void (*)();
  TMethodInfo(std::string name, TMemberVisibility visibility, const TTypeInfo* parent,
              const TMethodCode& code, const std::type_info& signature, Thunk thunk);

  const TMethodCode& Code() const { return code_; }
  // The function type R(A...) of the method.
  const std::type_info& Signature() const { return signature_; }
  // Type-erased call helper matching Signature (used by TEvent).
  Thunk GetThunk() const { return thunk_; }

 private:
  TMethodCode code_;
  const std::type_info& signature_;
  Thunk thunk_;
};

// Records (structs) with fields in declaration order. The GUID record and
// managed records are flagged.
class TRecordTypeInfo : public TTypeInfo {
 public:
  TRecordTypeInfo(std::string name, std::string unit, const TValueOps* ops);

  bool IsGUID() const;
  bool IsManaged() const { return Kind() == TTypeKind::tkMRecord; }
  const std::vector<std::unique_ptr<TFieldInfo>>& GetFields() const { return fields_; }
  // Lookup ignoring case; null when none.
  const TFieldInfo* GetField(std::string_view name) const;


  // Used while describing.
  void AddField(std::unique_ptr<TFieldInfo> field);
  void SetManaged();

 private:
  std::vector<std::unique_ptr<TFieldInfo>> fields_;
};

// How a class makes instances; null entries where the class has no such
// constructor.
struct TClassFactory {
  TObject* (*create)() = nullptr;                        // parameterless
  TObject* (*createComponent)(TComponent*) = nullptr;    // component (owner)
  TObject* (*createItem)(TCollection*) = nullptr;        // collection item
};

// The description of a class: its class reference.
class TClassInfo final : public TTypeInfo {
 public:
  TClassInfo(std::string name, std::string unit, const TValueOps* ops, TClassFactory factory);
  ~TClassInfo() override;

  const std::string& ClassName() const { return Name(); }
  TClass ClassParent() const { return parent_; }
  bool InheritsFrom(TClass ancestor) const;
  // Class-name test up the chain (exact, case-sensitive).
  bool InheritsFrom(std::string_view className) const;

  // Properties: declared by this class only; own class first, then each
  // ancestor's; root ancestor first, own class last. Each class's own
  // properties keep their declaration order.
  const std::vector<const TPropertyInfo*>& GetDeclaredProperties() const { return declaredProps_; }
  const std::vector<const TPropertyInfo*>& GetProperties() const;
  const std::vector<const TPropertyInfo*>& GetPropertiesRootFirst() const;
  // The published properties, own class first, where a property declared
  // again in a descendant appears once, as the most-derived declaration.
  const std::vector<const TPropertyInfo*>& GetPublishedProperties() const;
  // Lookup ignoring case, own class first; null when none.
  const TPropertyInfo* GetProperty(std::string_view name) const;
  const TPropertyInfo* GetPublishedProperty(std::string_view name) const;
  bool HasPublishedProperty(std::string_view name) const {
    return GetPublishedProperty(name) != nullptr;
  }

  // Fields, same orders as properties.
  const std::vector<const TFieldInfo*>& GetDeclaredFields() const { return declaredFields_; }
  const std::vector<const TFieldInfo*>& GetFields() const;
  const TFieldInfo* GetField(std::string_view name) const;

  // Methods known by name, own class first.
  const std::vector<const TMethodInfo*>& GetDeclaredMethods() const { return declaredMethods_; }
  // A published method by name (ignoring case), searched up the chain.
  const TMethodInfo* MethodAddress(std::string_view name) const;
  // The reverse: the name of the published method with this code.
  std::string MethodName(const TMethodCode& code) const;

  const TAttributes& GetAttributes() const { return attributes_; }
  template <class A>
  const A* GetAttribute() const {
    return FindAttribute<A>(attributes_);
  }

  // Constructors the class has.
  bool HasConstructor() const { return factory_.create != nullptr; }
  bool HasComponentConstructor() const { return factory_.createComponent != nullptr; }
  bool HasItemConstructor() const { return factory_.createItem != nullptr; }
  // A new instance by the parameterless constructor (a component without
  // owner, a collection item without collection), after-construction step
  // run. Raises ERttiError when the class has no such constructor.
  std::unique_ptr<TObject> Create() const;
  // A component owned by owner (owner may not be null: the owner frees it).
  TComponent* CreateComponent(TComponent& owner) const;
  // An item added to collection, which frees it.
  TCollectionItem* CreateItem(TCollection& collection) const;
  // By the component constructor with no owner, or the collection-item
  // constructor with no collection; the caller owns the result. Raise
  // ERttiError when the class has no such constructor.
  std::unique_ptr<TObject> CreateUnownedComponent() const;
  std::unique_ptr<TObject> CreateFreeItem() const;

  bool ValueIsEmpty(const void* data) const override;

  // Used while describing.
  void SetParent(TClass parent) { parent_ = parent; }
  void AddProperty(std::unique_ptr<TPropertyInfo> p);
  void AddField(std::unique_ptr<TFieldInfo> f);
  void AddMethod(std::unique_ptr<TMethodInfo> m);
  void AddAttribute(std::shared_ptr<const TCustomAttribute> a);
  void SetName(std::string name, std::string unit) { SetNames(std::move(name), std::move(unit)); }

 private:
  struct Orders;
  const Orders& orders() const;

  TClassFactory factory_;
  TClass parent_ = nullptr;
  std::vector<std::unique_ptr<TMemberInfo>> members_;
  std::vector<const TPropertyInfo*> declaredProps_;
  std::vector<const TFieldInfo*> declaredFields_;
  std::vector<const TMethodInfo*> declaredMethods_;
  TAttributes attributes_;
  mutable std::once_flag ordersOnce_;
  mutable std::unique_ptr<Orders> orders_;
};

// ---------------------------------------------------------------------------
// Registries.

// Every type described so far, by qualified name (case-insensitive).
const TTypeInfo* FindType(std::string_view qualifiedName);
std::vector<const TTypeInfo*> GetDescribedTypes();
// Every described class (registered or not).
std::vector<TClass> GetDescribedClasses();
void AddDescribedType(const TTypeInfo* type);

// The class registry: classes creatable by name. Registering the same class
// twice is harmless; another class of the same name raises ERttiError.
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// By class name (ignoring case) or qualified name; null when not registered.
TClass GetClass(std::string_view name);
// As GetClass; raises ERttiError "Class %s not found" when not registered.
TClass FindClass(std::string_view name);
std::vector<TClass> GetRegisteredClasses();

}  // namespace rtl
