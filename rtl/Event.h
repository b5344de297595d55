#pragma once

// Events: a method bound to the object that receives the call. Two events are
// equal when both the object and the method are; a bound event knows the
// published name of its method.

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "rtl/TypeInfo.h"

namespace rtl {

namespace detail {
// The published name of code on data's class chain; empty when none.
std::string PublishedMethodName(const TObject* data, const TMethodCode& code);
const TMethodInfo* PublishedMethod(const TObject* data, std::string_view name);

template <class M>
TMethodCode CodeOf(M method) {
  static_assert(sizeof(M) <= sizeof(TMethodCode::bytes), "method pointer too large");
  TMethodCode code;
  std::memcpy(code.bytes, &method, sizeof(M));
  return code;
}

template <class M>
M MethodOf(const TMethodCode& code) {
  M method;
  std::memcpy(&method, code.bytes, sizeof(M));
  return method;
}
}  // namespace detail

class EEventError : public Exception {
 public:
  using Exception::Exception;
};

template <class Signature>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
 public:
  using Signature = R(A...);
  using Thunk = R (*)(TObject*, const TMethodCode&, A...);

  TEvent() = default;
  TEvent(std::nullptr_t) {}  // NOLINT: "unassigned" reads naturally

  // Binds method of object (object's class, or one of its bases, declares it).
  template <class C, class B>
  TEvent(C* object, R (B::*method)(A...))
      : data_(object), code_(detail::CodeOf(method)), thunk_(&Call<B, R (B::*)(A...)>) {
    static_assert(std::is_base_of_v<B, C>, "the method is not a member of the object's class");
    static_assert(std::is_base_of_v<TObject, C>, "events bind methods of objects");
    if (!object) *this = TEvent();
  }
  template <class C, class B>
  TEvent(C* object, R (B::*method)(A...) const)
      : data_(object), code_(detail::CodeOf(method)), thunk_(&Call<B, R (B::*)(A...) const>) {
    static_assert(std::is_base_of_v<B, C>, "the method is not a member of the object's class");
    static_assert(std::is_base_of_v<TObject, C>, "events bind methods of objects");
    if (!object) *this = TEvent();
  }

  // Bound to the published method name of object; unassigned when the class
  // has no such method or its signature differs.
  static TEvent FromMethodName(TObject* object, std::string_view name) {
    TEvent e;
    if (const TMethodInfo* m = detail::PublishedMethod(object, name)) e.Bind(object, *m);
    return e;
  }

  // Binds to a described method; false when the signature differs.
  bool Bind(TObject* object, const TMethodInfo& method) {
    if (!object || method.Signature() != typeid(Signature)) return false;
    data_ = object;
    code_ = method.Code();
    thunk_ = reinterpret_cast<Thunk>(method.GetThunk());
    return true;
  }

  bool Assigned() const { return data_ != nullptr; }
  explicit operator bool() const { return Assigned(); }
  TObject* Data() const { return data_; }
  const TMethodCode& Code() const { return code_; }

  // Calls the method; raises EEventError when unassigned.
  R operator()(A... args) const {
    if (!data_) throw EEventError("Event not assigned");
    return thunk_(data_, code_, std::forward<A>(args)...);
  }

  // The published name of the bound method; empty when unset or unpublished.
  std::string MethodName() const { return detail::PublishedMethodName(data_, code_); }

  bool operator==(const TEvent& other) const {
    return data_ == other.data_ && (data_ == nullptr || code_ == other.code_);
  }

  // The call helper for a method pointer type M of class B.
  template <class B, class M>
  static R Call(TObject* data, const TMethodCode& code, A... args) {
    M method = detail::MethodOf<M>(code);
    return (static_cast<B*>(data)->*method)(std::forward<A>(args)...);
  }

 private:
  TObject* data_ = nullptr;
  TMethodCode code_{};
  Thunk thunk_ = nullptr;
};

// The common event with the sender as its only argument.
using TNotifyEvent = TEvent<void(TObject*)>;

}  // namespace rtl
