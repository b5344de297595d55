#pragma once

// The object writer: turns an object graph into JSON through the token
// writer. It walks the published properties of each object (sorted by
// name), writes scalars by kind, recurses into child objects, and writes
// lists, collections, generic lists, dictionaries, string lists and bitmaps
// as arrays or strings. Each object carries its class name under
// ClassTypeKey so that the reader can make it again.

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Object.h"
#include "rtl/Stream.h"
#include "rtl/StringList.h"
#include "xlib/xJson/lib/x.JSONWriter.h"
#include "xlib/xJson/lib/x.Persistence.Filter.h"
#include "xlib/xJson/lib/x.Persistence.Types.h"

namespace wisp {

// A value the writer cannot hold (a generic list of an unsupported type).
class EXWriterException : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

class XWriter : public XPropertyFilter {
  RTL_CLASS(XWriter, XPropertyFilter)

 public:
  // Writes onto AStream (not owned), which receives the text when the writer
  // is destroyed. Sets ExcludeComponents (and GlobalExcludeComponents) false
  // and ExcludeEvents true.
  explicit XWriter(rtl::TStream& AStream);
  ~XWriter() override;

  // Writes AObject as the document's root value. Raises what the token
  // writer and the property getters raise; what was written until then is
  // still delivered.
  void Write(rtl::TObject* AObject);
  // A document {"AName":[...]} holding each object.
  void WriteArray(const std::string& AName, const XObjectArray& AArray);

  XJSONWriter* JSONWriter() const { return FWriter.get(); }
  // Modes 1 and 2: the full paths of the properties written, with their
  // objects, in the order met (while DoPropList).
  rtl::TStringList* PropList() const { return fPropList.get(); }
  bool DoPropList() const { return fDoPropList; }
  void SetDoPropList(bool Value) { fDoPropList = Value; }

  XWriterCustomWritePropertyEvent OnCustomWriteProperty;
  XWriterCustomIsAssignablePropertyEvent OnCustomIsAssignableProperty;

 private:
  void WriteValue(rtl::TObject* v, const std::string& name);
  void WriteInstance(rtl::TObject* o);
  void WriteElement(rtl::TObject* o);
  void WriteGenericList(rtl::TObject* list, const std::string& name);
  void WriteProperties(rtl::TObject* o);
  void WriteProperty(rtl::TObject* o, const rtl::TPropertyInfo* p);
  void WriteSimpleProperty(rtl::TObject* o, const rtl::TPropertyInfo* p);

  std::unique_ptr<XJSONWriter> FWriter;
  std::unique_ptr<rtl::TStringList> fPropList;
  bool fDoPropList = true;
};

// The published properties of a class in the writer's order: by name, bytes
// compared with the 0x20 bit cleared (a prefix first); names beyond ASCII
// by text comparison.
const std::vector<const rtl::TPropertyInfo*>& SortedPublishedProperties(rtl::TClass cls);

// Colours as the engine writes them: 0 is "gcNull", anything else "#RRGGBB"
// (the alpha byte dropped); back, "#RRGGBB" gets alpha FF.
std::string ColorToText(std::uint32_t color);
// False unless the text is "gcNull" or "#" and six hex digits.
bool TextToColor(const std::string& text, std::uint32_t& color);

}  // namespace wisp
