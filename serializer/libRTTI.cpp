/*
 * Lists an object's property names from rtl type information, either flat or as dotted paths, and
 * reads one property's value as text. GetPropsR keeps the published, readable top-level properties
 * and hands each one of class type to WalkType. WalkType recurses into that class's declared
 * properties and adds one dotted segment per level. The path vector is a stack of the classes on
 * the current chain: a class is pushed on entry and popped on leave. InitRTTIModule sets aRTTI to
 * a function-static instance.
 */
#include "serializer/libRTTI.h"

#include <algorithm>

#include "rtl/LogServices.h"

namespace wisp {

RTL_DESCRIBE(TaRTTI, "libRTTI") {}

TaRTTI* aRTTI = nullptr;

void InitRTTIModule() {
  static TaRTTI instance;
  aRTTI = &instance;
}

namespace {

bool Listed(const rtl::TPropertyInfo* p) { return p->IsPublished() && p->IsReadable(); }

// Methods and procedures still pass Listed but get no name, and ClassTypeOf gives them nothing to
// walk.
bool NamedInList(const rtl::TPropertyInfo* p) {
  return p->Kind() != rtl::TTypeKind::tkMethod && p->Kind() != rtl::TTypeKind::tkProcedure;
}

rtl::TClass ClassTypeOf(const rtl::TPropertyInfo* p) {
  return p->Kind() == rtl::TTypeKind::tkClass ? p->PropertyType()->As<rtl::TClassInfo>() : nullptr;
}

}  // namespace

std::unique_ptr<rtl::TStringList> TaRTTI::GetProps(const rtl::TObject* CheckObject) const {
  auto out = std::make_unique<rtl::TStringList>();
  if (!CheckObject || CheckObject == this) return out;
  for (const rtl::TPropertyInfo* p : CheckObject->ClassType()->GetProperties()) out->Add(p->Name());
  return out;
}

std::unique_ptr<rtl::TStringList> TaRTTI::GetPropsR(const rtl::TObject* CheckObject) const {
  auto out = std::make_unique<rtl::TStringList>();
  if (!CheckObject || CheckObject == this) return out;
  std::vector<rtl::TClass> path;
  for (const rtl::TPropertyInfo* p : CheckObject->ClassType()->GetProperties()) {
    if (!Listed(p)) continue;
    if (NamedInList(p)) out->Add(p->Name());
    if (rtl::TClass type = ClassTypeOf(p)) WalkType(type, p->Name(), *out, path);
  }
  return out;
}

void TaRTTI::WalkType(rtl::TClass type, const std::string& prefix, rtl::TStringList& out,
                      std::vector<rtl::TClass>& path) const {
  // A class that reaches itself through its properties would walk forever.
  if (std::find(path.begin(), path.end(), type) != path.end()) return;
  rtl::ClassLog(this)->Send("DoType " + prefix, rtl::Variant(type->QualifiedName()), rtl::xNormal);
  path.push_back(type);
  for (const rtl::TPropertyInfo* p : type->GetDeclaredProperties()) {
    if (!Listed(p)) continue;
    const std::string name = prefix + "." + p->Name();
    if (NamedInList(p)) out.Add(name);
    if (rtl::TClass sub = ClassTypeOf(p)) WalkType(sub, name, out, path);
  }
  // Popping lets the same class appear again on a sibling branch; only the current chain is
  // blocked.
  path.pop_back();
}

std::string TaRTTI::GetPropVal(const rtl::TObject* aobject, const std::string& aPropname) const {
  if (!aobject || aobject == this) return std::string();
  const rtl::TPropertyInfo* p = aobject->ClassType()->GetProperty(aPropname);
  // An unknown or write-only name gives the same empty string as an empty value, so callers cannot
  // tell these cases apart.
  if (!p || !p->IsReadable()) return std::string();
  return p->GetValue(aobject).ToString();
}

}  // namespace wisp
