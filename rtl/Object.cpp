#include "rtl/Object.h"

namespace rtl {

TObject::~TObject() = default;

TClass TObject::StaticClass() { return detail::ClassOf<TObject>(); }
TClass TObject::ClassType() const { return StaticClass(); }
const std::string& TObject::ClassName() const { return ClassType()->Name(); }
bool TObject::InheritsFrom(TClass ancestor) const { return ClassType()->InheritsFrom(ancestor); }

const TMethodInfo* TObject::MethodAddress(std::string_view name) const {
  return ClassType()->MethodAddress(name);
}

std::string TObject::MethodName(const TMethodCode& code) const { return ClassType()->MethodName(code); }

namespace {
const detail::TAutoDescribe<TObject> autoDescribe;
}

}  // namespace rtl
