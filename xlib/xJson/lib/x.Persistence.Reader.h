#pragma once

// The object reader: reads JSON written by the object writer back into
// objects through the token reader. It fills an existing object, makes a
// new one from the class name under ClassTypeKey, or reads an array of
// objects. Members are matched to published properties by name (letter case
// ignored) and read by kind; members without a property are skipped. A
// member that fails is logged ("FAIL ..." or "SET FAIL ...") and skipped
// whole, and reading goes on with the next member.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/Object.h"
#include "rtl/Stream.h"
#include "xlib/xJson/lib/x.JSONReader.h"
#include "xlib/xJson/lib/x.Persistence.Filter.h"
#include "xlib/xJson/lib/x.Persistence.Types.h"

namespace wisp {

// A reference member read while an IO reference is in use, resolved by
// SolveReferences.
struct XObjectReference {
  XObjectReference(rtl::TObject* AInstance, const rtl::TPropertyInfo* AProp, std::string AId)
      : Instance(AInstance), Prop(AProp), Id(std::move(AId)) {}
  rtl::TObject* Instance;
  const rtl::TPropertyInfo* Prop;
  std::string Id;
};

class XReader : public XPropertyFilter {
  RTL_CLASS(XReader, XPropertyFilter)

 public:
  // Copies AStream whole at once. Unlike a writer, leaves
  // GlobalExcludeComponents as it is.
  explicit XReader(rtl::TStream& AStream);
  ~XReader() override;

  // The document's root object as a new instance of the class named under
  // ClassTypeKey (AClass itself without one), which must descend from
  // AClass. The caller owns it.
  std::unique_ptr<rtl::TObject> Read(rtl::TClass AClass);
  // Fills AObject from the document.
  void Read(rtl::TObject* AObject);
  // The objects of the array under the root member AName (exactly); null
  // elements are skipped. An element that cannot be read raises
  // (EXReaderException "Type \"...\" not found", say): the array is
  // returned whole or not at all.
  std::vector<std::unique_ptr<rtl::TObject>> ReadArray(const std::string& AName);
  // Sets the reference members read, through the IO reference's
  // FindReference.
  void SolveReferences();

  XJSONReader* JSONReader() const { return FReader.get(); }

  XReaderCustomReadPropertyEvent OnCustomReadProperty;
  XWriterCustomIsAssignablePropertyEvent OnCustomIsAssignableProperty;

 private:
  void ReadValue(rtl::TObject* obj);
  void ReadObjectInto(rtl::TObject* obj);
  std::unique_ptr<rtl::TObject> ReadSingleObject(rtl::TClass BaseClass);
  void ReadClassMember(std::string* className);
  void ReadProperties(rtl::TObject* obj);
  void ReadProperty(rtl::TObject* obj, const rtl::TPropertyInfo* p);
  void ReadSimpleProperty(rtl::TObject* obj, const rtl::TPropertyInfo* p);
  void ReadGenericList(rtl::TObject* list);
  void ReadDictionary(rtl::TObject* dict);
  void ReadList(rtl::TList* list);
  void ReadCollection(rtl::TCollection* coll);
  void ReadBitmap(rtl::TObject* bmp);
  void ReadStrings(rtl::TStrings* lines);
  // An element of a container: a new object of (a descendant of) itemClass,
  // or none (logged) when it could not be made or is of another class.
  std::unique_ptr<rtl::TObject> ReadElement(rtl::TClass itemClass, const rtl::TObject* container);
  // After a failed member: closes what the member opened and drops its
  // value, so that reading goes on at the member's depth.
  void SkipBackTo(std::int32_t depth);
  // Closes the arrays and objects opened below `depth`.
  void UnwindTo(std::int32_t depth);

  std::vector<std::unique_ptr<XObjectReference>> FReferences;
  std::unique_ptr<XJSONReader> FReader;
};

}  // namespace wisp
