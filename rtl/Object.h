#pragma once

// The root class TObject and the declaration of reflected classes.
//
//   class TFoo : public rtl::TPersistent {
//     RTL_CLASS(TFoo, rtl::TPersistent)
//    public:
//     int Count() const;
//     void SetCount(int v);
//    private:
//     int FCount = 0;
//   };
//
//   RTL_DESCRIBE(TFoo, "unitname") {       // in the .cpp, next to the class
//     c.Private().Field("FCount", &TFoo::FCount);
//     c.Published().Property("Count", &TFoo::Count, &TFoo::SetCount);
//   }
//
// See rtl/README.md.

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "rtl/Event.h"
#include "rtl/Text.h"
#include "rtl/TypeInfo.h"
#include "rtl/Value.h"

namespace rtl {

template <class C>
class TClassBuilder;

namespace detail {
struct TClassAccess;
template <class C>
TClass ClassOf();
}  // namespace detail

class TObject {
 public:
  TObject() = default;
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static TClass StaticClass();
  // The description of the object's own (most derived) class.
  virtual TClass ClassType() const;
  const std::string& ClassName() const;
  bool InheritsFrom(TClass ancestor) const;
  template <class T>
  bool InheritsFrom() const {
    return InheritsFrom(T::StaticClass());
  }

  // Runs once after the most derived constructor when the object is made
  // through its class description or rtl::Create.
  virtual void AfterConstruction() {}

  // Published methods by name, and the name of a bound method's code.
  const TMethodInfo* MethodAddress(std::string_view name) const;
  std::string MethodName(const TMethodCode& code) const;

 private:
  friend struct detail::TClassAccess;
  static std::string RtlTypeName() { return "TObject"; }
  static std::string RtlUnitName() { return "System"; }
  static void DescribeClass(TClassBuilder<TObject>&) {}
};

// A reference to an object that becomes null when the object is destroyed
// (for references that must never dangle, such as process-wide settings
// naming an object). Not owning. Use from one thread at a time per object.
class TWeakRef {
 public:
  TWeakRef() = default;
  explicit TWeakRef(TObject* object) { Set(object); }
  ~TWeakRef() { Set(nullptr); }
  TWeakRef(const TWeakRef& other) : TWeakRef(other.object_) {}
  TWeakRef& operator=(const TWeakRef& other) {
    Set(other.object_);
    return *this;
  }
  TWeakRef& operator=(TObject* object) {
    Set(object);
    return *this;
  }

  TObject* Get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void Set(TObject* object);

 private:
  friend class TObject;
  TObject* object_ = nullptr;
};

// Makes an object and runs its after-construction step.
template <class T, class... A>
std::unique_ptr<T> Create(A&&... args) {
  auto object = std::make_unique<T>(std::forward<A>(args)...);
  object->AfterConstruction();
  return object;
}

// ---------------------------------------------------------------------------
// Describing a class.

namespace detail {
template <class G>
struct Getter {
  using Value = void;
};
template <class B, class T>
struct Getter<T (B::*)() const> {
  using Class = B;
  using Value = std::remove_cvref_t<T>;
};
template <class B, class T>
struct Getter<T (B::*)() const noexcept> : Getter<T (B::*)() const> {};
template <class B, class T>
struct Getter<T (B::*)()> {
  using Class = B;
  using Value = std::remove_cvref_t<T>;
};
template <class B, class T>
struct Getter<T (*)(const B&)> {
  using Class = B;
  using Value = std::remove_cvref_t<T>;
};
template <class B, class T>
  requires(!std::is_function_v<T>)
struct Getter<T B::*> {
  using Class = B;
  using Value = typename MemberType<T>::Type;
};

template <class S>
struct Setter {
  using Value = void;
};
template <class B, class P>
struct Setter<void (B::*)(P)> {
  using Class = B;
  using Value = std::remove_cvref_t<P>;
};
template <class B, class P>
struct Setter<void (B::*)(P) noexcept> : Setter<void (B::*)(P)> {};
template <class B, class P>
struct Setter<void (*)(B&, P)> {
  using Class = B;
  using Value = std::remove_cvref_t<P>;
};
template <class B, class T>
  requires(!std::is_function_v<T>)
struct Setter<T B::*> {
  using Class = B;
  using Value = T;
};

template <class X>
using Decayed = std::remove_cv_t<X>;
}  // namespace detail

// Reads and writes a property of class C through its getter and setter.
template <class C, class G, class S, class T>
class TPropertyAccess final : public TMemberAccess {
 public:
  TPropertyAccess(G getter, S setter) : getter_(getter), setter_(setter) {}
  bool CanRead() const override { return !std::is_same_v<G, std::nullptr_t>; }
  bool CanWrite() const override { return !std::is_same_v<S, std::nullptr_t>; }

  void Read(const void* instance, TValue& out) const override {
    if constexpr (std::is_same_v<G, std::nullptr_t>) {
      throw ERttiError("The property has no getter");
    } else {
      const C* self = static_cast<const C*>(static_cast<const TObject*>(instance));
      if constexpr (std::is_member_object_pointer_v<G>) {
        const auto& v = self->*getter_;
        if constexpr (requires { v.get(); typename std::remove_cvref_t<decltype(v)>::deleter_type; })
          out.Set(v.get());
        else
          out.Set(v);
      } else if constexpr (std::is_pointer_v<G>) {
        out.Set(getter_(*self));
      } else {
        out.Set((const_cast<C*>(self)->*getter_)());
      }
    }
  }
  void Write(void* instance, const TValue& value) const override {
    if constexpr (std::is_same_v<S, std::nullptr_t>) {
      throw ERttiError("The property has no setter");
    } else {
      C* self = static_cast<C*>(static_cast<TObject*>(instance));
      if constexpr (std::is_member_object_pointer_v<S>) self->*setter_ = value.AsType<T>();
      else if constexpr (std::is_pointer_v<S>) setter_(*self, value.AsType<T>());
      else (self->*setter_)(value.AsType<T>());
    }
  }

 private:
  G getter_;
  S setter_;
};

template <class C>
class TClassBuilder {
 public:
  explicit TClassBuilder(TClassInfo& info) : info_(info) {}

  // Sections: the visibility of the members that follow (public at first).
  TClassBuilder& Private() { return Section(TMemberVisibility::mvPrivate); }
  TClassBuilder& Protected() { return Section(TMemberVisibility::mvProtected); }
  TClassBuilder& Public() { return Section(TMemberVisibility::mvPublic); }
  TClassBuilder& Published() { return Section(TMemberVisibility::mvPublished); }

  // A property read by getter and written by setter; each is a member
  // function, a data member, a plain function taking the object (to adapt
  // other signatures: +[](const C& o) { ... }), or nullptr when the property
  // has none.
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Property(std::string name, G getter, S setter = nullptr) {
    using GT = typename detail::Getter<G>::Value;
    using ST = typename detail::Setter<S>::Value;
    static_assert(!std::is_same_v<G, std::nullptr_t> || !std::is_same_v<S, std::nullptr_t>,
                  "a property needs a getter or a setter");
    static_assert(std::is_same_v<G, std::nullptr_t> || !std::is_void_v<GT>,
                  "the getter must be a const member function without parameters or a data member");
    static_assert(std::is_same_v<S, std::nullptr_t> || !std::is_void_v<ST>,
                  "the setter must be a member function of one parameter or a data member");
    static_assert(std::is_void_v<GT> || std::is_void_v<ST> || std::is_same_v<GT, ST>,
                  "the setter's type differs from the getter's type");
    using T = std::conditional_t<std::is_void_v<GT>, ST, GT>;
    CheckMember<detail::Getter<G>, G>();
    CheckMember<detail::Setter<S>, S>();
    if (DeclaredProperty(name)) throw ERttiError("Duplicate property " + name + " in " + info_.Name());
    info_.AddProperty(std::make_unique<TPropertyInfo>(
        std::move(name), section_, &info_, &TypeInfoOf<T>,
        std::make_unique<TPropertyAccess<C, G, S, T>>(getter, setter)));
    last_ = info_.GetDeclaredProperties().back();
    return *this;
  }

  // A field (data member) of the class.
  template <class M>
  TClassBuilder& Field(std::string name, M member) {
    static_assert(std::is_member_object_pointer_v<M>, "a field is a data member");
    CheckMember<detail::MemberOf<M>, M>();
    using T = typename detail::MemberType<typename detail::MemberOf<M>::Value>::Type;
    for (auto f : info_.GetDeclaredFields())
      if (SameText(f->Name(), name)) throw ERttiError("Duplicate field " + name + " in " + info_.Name());
    info_.AddField(std::make_unique<TFieldInfo>(std::move(name), section_, &info_, &TypeInfoOf<T>,
                                                std::make_unique<TFieldAccess<C, M, true>>(member)));
    last_ = info_.GetDeclaredFields().back();
    return *this;
  }

  // A method known by name; published methods bind events by name.
  template <class R, class B, class... A>
  TClassBuilder& Method(std::string name, R (B::*method)(A...)) {
    return AddMethod<R(A...), B>(std::move(name), method);
  }
  template <class R, class B, class... A>
  TClassBuilder& Method(std::string name, R (B::*method)(A...) const) {
    return AddMethod<R(A...), B>(std::move(name), method);
  }

  // An attribute on the last member, or on the class before any member.
  template <class A>
  TClassBuilder& With(A attribute) {
    static_assert(std::is_base_of_v<TCustomAttribute, A>, "attributes derive from TCustomAttribute");
    auto a = std::make_shared<const A>(std::move(attribute));
    if (last_) const_cast<TMemberInfo*>(last_)->AddAttribute(std::move(a));
    else info_.AddAttribute(std::move(a));
    return *this;
  }

  // A class declared for use inside its module only.
  TClassBuilder& NotPublicType() {
    info_.SetPublicType(false);
    return *this;
  }

 private:
  TClassBuilder& Section(TMemberVisibility v) {
    section_ = v;
    return *this;
  }
  template <class Traits, class M>
  static void CheckMember() {
    if constexpr (!std::is_same_v<M, std::nullptr_t>) {
      static_assert(std::is_base_of_v<typename Traits::Class, C>, "the member does not belong to the class");
    }
  }
  template <class Sig, class B, class M>
  TClassBuilder& AddMethod(std::string name, M method) {
    static_assert(std::is_base_of_v<B, C>, "the method does not belong to the class");
    static_assert(std::is_base_of_v<TObject, B>, "methods belong to reflected classes");
    for (auto m : info_.GetDeclaredMethods())
      if (SameText(m->Name(), name)) throw ERttiError("Duplicate method " + name + " in " + info_.Name());
    using E = TEvent<Sig>;
    info_.AddMethod(std::make_unique<TMethodInfo>(
        std::move(name), section_, &info_, detail::CodeOf(method), typeid(Sig),
        reinterpret_cast<TMethodInfo::Thunk>(&E::template Call<B, M>)));
    last_ = info_.GetDeclaredMethods().back();
    return *this;
  }
  const TPropertyInfo* DeclaredProperty(const std::string& name) const {
    for (auto p : info_.GetDeclaredProperties())
      if (SameText(p->Name(), name)) return p;
    return nullptr;
  }
  TClassInfo& info_;
  TMemberVisibility section_ = TMemberVisibility::mvPublic;
  const TMemberInfo* last_ = nullptr;
};

namespace detail {
const TValueOps* ObjectOps();

struct TClassAccess {
  template <class C>
  static std::string Name() {
    return C::RtlTypeName();
  }
  template <class C>
  static std::string Unit() {
    return C::RtlUnitName();
  }
  template <class C>
  static void Describe(TClassBuilder<C>& b) {
    C::DescribeClass(b);
  }
};

template <class C>
TClassFactory FactoryOf() {
  TClassFactory f;
  if constexpr (!std::is_abstract_v<C>) {
    if constexpr (std::is_default_constructible_v<C>) f.create = []() -> TObject* { return new C(); };
    // is_base_of holds only where the base is complete, which it is for
    // every class derived from it.
    if constexpr (std::is_base_of_v<TComponent, C> && std::is_constructible_v<C, TComponent*>)
      f.createComponent = [](TComponent* owner) -> TObject* { return new C(owner); };
    if constexpr (std::is_base_of_v<TCollectionItem, C> && std::is_constructible_v<C, TCollection*>)
      f.createItem = [](TCollection* collection) -> TObject* { return new C(collection); };
  }
  return f;
}

// The description of C, built once on first use.
template <class C>
TClass ClassOf() {
  static TClassInfo info(TClassAccess::Name<C>(), TClassAccess::Unit<C>(), ObjectOps(), FactoryOf<C>());
  static const bool described = [] {
    if constexpr (!std::is_same_v<C, TObject>) {
      using Base = typename C::inherited;
      static_assert(std::is_base_of_v<Base, C> && !std::is_same_v<Base, C>,
                    "RTL_CLASS names the class and its direct parent");
      info.SetParent(Base::StaticClass());
    }
    TClassBuilder<C> builder(info);
    TClassAccess::Describe<C>(builder);
    AddDescribedType(&info);
    return true;
  }();
  (void)described;
  return &info;
}

// Describes a class when its library is loaded, so that it is listed among
// the described classes without being used first.
template <class C>
struct TAutoDescribe {
  TAutoDescribe() { C::StaticClass(); }
};
}  // namespace detail

template <class T>
const TTypeInfo* TypeOf<T*, std::enable_if_t<detail::DescribedClass<std::remove_cv_t<T>>>>::Get() {
  return std::remove_cv_t<T>::StaticClass();
}

}  // namespace rtl

#define RTL_CONCAT_(a, b) a##b
#define RTL_CONCAT(a, b) RTL_CONCAT_(a, b)

// Inside the class body: makes Cls reflected with the direct parent Base.
// Leaves the class in its private section.
#define RTL_CLASS(Cls, Base)                                                                \
 public:                                                                                    \
  using inherited = Base;                                                                   \
  static ::rtl::TClass StaticClass() { return ::rtl::detail::ClassOf<Cls>(); }              \
  ::rtl::TClass ClassType() const override { return StaticClass(); }                        \
                                                                                            \
 private:                                                                                   \
  friend struct ::rtl::detail::TClassAccess;                                                \
  static std::string RtlTypeName();                                                         \
  static std::string RtlUnitName();                                                         \
  static void DescribeClass(::rtl::TClassBuilder<Cls>& c);

// In one .cpp file, next to the class: names its unit and opens the block
// that lists its members through c.
#define RTL_DESCRIBE(Cls, Unit)                                                             \
  std::string Cls::RtlTypeName() { return ::rtl::detail::LastName(#Cls); }                   \
  std::string Cls::RtlUnitName() { return Unit; }                                           \
  static const ::rtl::detail::TAutoDescribe<Cls> RTL_CONCAT(rtlAutoDescribe, __LINE__){};   \
  void Cls::DescribeClass([[maybe_unused]] ::rtl::TClassBuilder<Cls>& c)
