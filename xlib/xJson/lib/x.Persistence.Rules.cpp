// The type classification rules of XPersistence and the engine's
// process-wide state.
#include "rtl/Classes.h"
#include "rtl/Text.h"
#include "rtl/Value.h"
#include "xlib/xJson/lib/x.Persistence.h"

namespace wisp {

// Holds the engine's process-wide settings and the XPersistence rules that sort properties and
// classes into kinds. The property helpers read a property's name, kind and type from its rtl
// property info. The class tests walk a class and each of its parents through ClassParent and
// compare class names as strings, so a class matches by name alone, not by identity. CreateObject
// looks a class up by name, checks it against BaseClass and picks a constructor by kind, raising
// EXReaderException when it cannot.
std::string ClassTypeKey = "$type";
XExcludePropertyListArray GlobalExcludeProperties;
bool GlobalExcludeComponents = false;
rtl::TWeakRef GlobalRootObject;
rtl::TWeakRef GlobalIOReference;
XWriterCustomWritePropertyEvent OnGlobalWriteProperty;
XReaderCustomReadPropertyEvent OnGlobalReadProperty;

std::string XPersistence::GetPropInfoName(const rtl::TPropertyInfo* APropInfo) {
  return APropInfo->Name();
}

rtl::TTypeKind XPersistence::GetPropInfoType(const rtl::TPropertyInfo* APropInfo) {
  return APropInfo->Kind();
}

std::string XPersistence::GetPropInfoTypeName(const rtl::TPropertyInfo* APropInfo) {
  return APropInfo->PropertyType()->Name();
}

const rtl::TTypeInfo* XPersistence::GetPropInfoDataTypeInfo(const rtl::TPropertyInfo* APropInfo) {
  // Only an enum property yields a type (its base type); every other kind gives null.
  if (auto* e = APropInfo->PropertyType()->As<rtl::TEnumTypeInfo>()) return e->BaseType();
  return nullptr;
}

rtl::TClass XPersistence::GetPropInfoDataTypeInfoClassType(const rtl::TPropertyInfo* APropInfo) {
  return APropInfo->PropertyType()->As<rtl::TClassInfo>();
}

bool XPersistence::IsWriteOnly(const rtl::TPropertyInfo* APropInfo) { return !APropInfo->HasGetter(); }
bool XPersistence::IsReadOnly(const rtl::TPropertyInfo* APropInfo) { return !APropInfo->HasSetter(); }

std::string XPersistence::GetEnumName(const rtl::TTypeInfo* ATypeInfo, std::int64_t AValue) {
  auto* e = ATypeInfo ? ATypeInfo->As<rtl::TEnumTypeInfo>() : nullptr;
  return e ? e->GetEnumName(AValue) : std::string();
}

void XPersistence::GetEnumValues(rtl::TStrings& AValues, const rtl::TPropertyInfo* APropInfo) {
  const rtl::TTypeInfo* type = APropInfo->PropertyType();
  // A set property lists the names of its element enum; a property that is neither an enum nor a
  // set adds nothing to AValues.
  if (auto* set = type->As<rtl::TSetTypeInfo>()) type = set->ElementType();
  if (auto* e = type->As<rtl::TEnumTypeInfo>())
    for (const std::string& name : e->Names()) AValues.Add(name);
}

bool XPersistence::IsColor(const std::string& ATypeName) {
  return ATypeName == "TAlphaColor" || ATypeName == "TColor" || ATypeName == "TGraphicsColor";
}
bool XPersistence::IsStrokeKind(const std::string& ATypeName) { return ATypeName == "XGraphicsStrokeKind"; }
bool XPersistence::IsFillKind(const std::string& ATypeName) { return ATypeName == "XGraphicsFillKind"; }
bool XPersistence::IsDate(const std::string& ATypeName) { return ATypeName == "TDate"; }
bool XPersistence::IsDateTime(const std::string& ATypeName) { return ATypeName == "TDateTime"; }
bool XPersistence::IsTime(const std::string& ATypeName) { return ATypeName == "TTime"; }

bool XPersistence::IsDescendingClass(rtl::TClass AClass,
                                     const std::vector<std::string>& AClassParentList) {
  // The class itself counts as a match, so IsList(TList's own class) is true; an empty name list
  // or a null AClass gives false.
  for (rtl::TClass c = AClass; c; c = c->ClassParent())
    for (const std::string& name : AClassParentList)
      if (c->Name() == name) return true;
  return false;
}

bool XPersistence::IsList(rtl::TClass AClass) { return IsDescendingClass(AClass, {"TList"}); }
bool XPersistence::IsCollection(rtl::TClass AClass) { return IsDescendingClass(AClass, {"TCollection"}); }
bool XPersistence::IsComponent(rtl::TClass AClass) {
  return IsDescendingClass(AClass, {"TComponent", "XCustomComponent"});
}
bool XPersistence::IsControl(rtl::TClass AClass) { return IsDescendingClass(AClass, {"TControl"}); }
bool XPersistence::IsBitmap(rtl::TClass AClass) {
  return IsDescendingClass(AClass, {"TBitmap", "TPicture", "XBitmap"});
}
bool XPersistence::IsStrings(rtl::TClass AClass) { return IsDescendingClass(AClass, {"TStrings"}); }

bool XPersistence::IsGenericList(rtl::TClass AClass, const std::string& AType) {
  const std::string type = rtl::LowerCase(AType);
  for (rtl::TClass c = AClass; c; c = c->ClassParent()) {
    const std::string& name = c->Name();
    if (!name.starts_with("TList<") && !name.starts_with("TObjectList<")) continue;
    // Matching is a case-blind substring test: "TObjectList<TShape>" with AType "Shape" lowers to
    // "tobjectlist<tshape>", which contains "shape", so it is true. An empty AType accepts any
    // TList<...> or TObjectList<...>.
    if (type.empty() || rtl::LowerCase(name).find(type) != std::string::npos) return true;
  }
  return false;
}

bool XPersistence::IsGenericDictionary(rtl::TClass AClass) {
  for (rtl::TClass c = AClass; c; c = c->ClassParent())
    if (c->Name().starts_with("TDictionary<") || c->Name().starts_with("TObjectDictionary<"))
      return true;
  return false;
}

bool XPersistence::IsAssignableProperty(rtl::TObject* AObject, const rtl::TPropertyInfo* APropInfo) {
  if (APropInfo->Kind() != rtl::TTypeKind::tkClass) return false;
  // Without a getter the current value cannot be read and is taken as none, which makes the
  // property assignable.
  rtl::TObject* child = APropInfo->HasGetter() ? APropInfo->GetValue(AObject).AsObject() : nullptr;
  // With components excluded, a property already holding a component is still assignable, because
  // such values are read as component names rather than filled in place.
  if (GlobalExcludeComponents) return !child || IsComponent(child->ClassType());
  return !child;
}

std::unique_ptr<rtl::TObject> XPersistence::CreateObject(const std::string& AClassName,
                                                         rtl::TClass BaseClass) {
  rtl::TClass cls = rtl::GetClass(AClassName);
  if (!cls) throw EXReaderException("Type \"%s\" not found", AClassName);
  // A null BaseClass skips the inheritance check, so any class that is found is accepted.
  if (BaseClass && !cls->InheritsFrom(BaseClass))
    throw EXReaderException("Type \"%s\" does not inherit from %s", AClassName, BaseClass->Name());
  // Each kind by its own constructor: a component without owner, an item
  // without collection; other persistent classes by the parameterless one.
  if (IsControl(cls) || IsComponent(cls)) {
    if (cls->HasComponentConstructor()) return cls->CreateUnownedComponent();
  } else if (cls->InheritsFrom(rtl::TCollectionItem::StaticClass())) {
    if (cls->HasItemConstructor()) return cls->CreateFreeItem();
  }
  // A component, control or item class that lacks its special constructor reaches this check too,
  // and it is made only if it is persistent and has a parameterless constructor.
  if (cls->InheritsFrom(rtl::TPersistent::StaticClass()) && cls->HasConstructor()) return cls->Create();
  throw EXReaderException("Type \"%s\" not supported", AClassName);
}

}  // namespace wisp
