/*
 * Serializes an object graph to JSON through the XJSONWriter token writer that XWriter owns. Write
 * starts at the root with WriteValue, which picks a shape by class: generic lists, dictionaries,
 * lists, collections and string lists become arrays, bitmaps and references become strings, and
 * anything else becomes an object from WriteInstance. WriteInstance writes the class name under
 * ClassTypeKey when that key is set, then WriteProperties walks the cached, name-sorted published
 * properties. WriteProperty filters each one, lets the hook veto it, and then either writes a
 * scalar through WriteSimpleProperty or recurses through WriteValue. The token writer's fFullName
 * and fObjName carry the current path into the filter's CheckProp.
 */
#include "xlib/xJson/lib/x.Persistence.Writer.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "rtl/Classes.h"
#include "rtl/Convert.h"
#include "rtl/Generics.h"
#include "rtl/Graphics.h"
#include "rtl/Text.h"
#include "rtl/Value.h"
#include "xlib/xJson/lib/x.Persistence.h"

namespace wisp {
namespace {

// True when every byte is below 0x80; an empty string counts as ASCII.
bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Ordering for property names. Pure-ASCII pairs compare byte by byte with bit 0x20 cleared, so
// letters match across case ("color" and "Color" tie) and a name that is a prefix of the other
// sorts first ("Top" before "TopMost"). If either name has a byte at or above 0x80, the pair goes
// to rtl::CompareText instead.
bool NameBefore(const rtl::TPropertyInfo* a, const rtl::TPropertyInfo* b) {
  const std::string& x = a->Name();
  const std::string& y = b->Name();
  if (!IsAscii(x) || !IsAscii(y)) return rtl::CompareText(x, y) < 0;
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    // Clearing 0x20 also moves non-letters: '_' (0x5F) stays 0x5F and so sorts after 'Z' (0x5A),
    // while 'b' becomes 0x42, so "Ab" comes before "A_b".
    auto cx = static_cast<unsigned char>(x[i]) & ~0x20u;
    auto cy = static_cast<unsigned char>(y[i]) & ~0x20u;
    if (cx != cy) return cx < cy;
  }
  return x.size() < y.size();
}

}  // namespace

// Sorts each class's published properties once and caches them for the process. The mutex covers
// both the lookup and the first fill, so concurrent writers of one class share one vector. The
// returned reference stays valid because std::map entries do not move on later inserts and no
// entry is ever removed here.
const std::vector<const rtl::TPropertyInfo*>& SortedPublishedProperties(rtl::TClass cls) {
  static std::mutex lock;
  static std::map<rtl::TClass, std::vector<const rtl::TPropertyInfo*>> sorted;
  std::lock_guard guard(lock);
  auto it = sorted.find(cls);
  if (it == sorted.end()) {
    std::vector<const rtl::TPropertyInfo*> props = cls->GetPublishedProperties();
    // stable_sort keeps the published order among names that compare equal.
    std::stable_sort(props.begin(), props.end(), NameBefore);
    it = sorted.emplace(cls, std::move(props)).first;
  }
  return it->second;
}

// Only the low 24 bits are written: 0xFF1A2B3C and 0x001A2B3C both give "#1A2B3C", while exactly 0
// gives "gcNull".
std::string ColorToText(std::uint32_t color) {
  if (color == 0) return "gcNull";
  return "#" + rtl::IntToHex(color & 0xFFFFFF, 6);
}

bool TextToColor(const std::string& text, std::uint32_t& color) {
  if (text == "gcNull") {
    color = 0;
    return true;
  }
  // Anything other than '#' followed by exactly six characters fails, and color is left untouched.
  if (text.size() != 7 || text[0] != '#') return false;
  std::uint32_t rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    char c = text[i];
    int d = c >= '0' && c <= '9' ? c - '0'
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : -1;
    if (d < 0) return false;
    // Each digit shifts in four bits, so "#1A2B3C" builds 0x1A2B3C.
    rgb = rgb << 4 | static_cast<std::uint32_t>(d);
  }
  // The alpha byte is always set, so "#1A2B3C" yields 0xFF1A2B3C; only "gcNull" yields 0.
  color = 0xFF000000u | rgb;
  return true;
}

// The token writer and the property-path list are owned by the writer for its whole life.
XWriter::XWriter(rtl::TStream& AStream)
    : FWriter(std::make_unique<XJSONWriter>(AStream)),
      fPropList(std::make_unique<rtl::TStringList>()) {
  SetExcludeComponents(false);
  SetExcludeEvents(true);
}

XWriter::~XWriter() = default;

void XWriter::Write(rtl::TObject* AObject) {
  // In modes other than 0, the wildcard includes are built before any property is checked, because
  // CheckProp runs during the walk.
  if (Mode() != 0) BuildWildIncludes("Wildincs");
  // The root value goes out with an empty name.
  WriteValue(AObject, std::string());
}

// Each entry goes through WriteElement, so a null entry becomes null and every other entry becomes
// an object with its class name, never a list or bitmap form.
void XWriter::WriteArray(const std::string& AName, const XObjectArray& AArray) {
  FWriter->WriteBeginObject().WriteName(AName).WriteBeginArray();
  for (rtl::TObject* o : AArray) WriteElement(o);
  FWriter->WriteEndArray().WriteEndObject();
}

void XWriter::WriteElement(rtl::TObject* o) {
  if (o) WriteInstance(o);
  else FWriter->WriteNull();
}

// Handles lists that expose rtl::IValueList according to the item type's kind: strings, integers
// and floats as plain arrays, objects as an array of instances. Any other kind, or a list without
// an item type, raises EXWriterException before anything is written.
void XWriter::WriteGenericList(rtl::TObject* list, const std::string& name) {
  auto* values = dynamic_cast<rtl::IValueList*>(list);
  const rtl::TTypeInfo* item = values ? values->ItemType() : nullptr;
  if (!item) throw EXWriterException("Generic list " + list->ClassName() + " is not supported");
  const int count = values->ValueCount();
  switch (item->Kind()) {
    case rtl::TTypeKind::tkString:
    case rtl::TTypeKind::tkLString:
    case rtl::TTypeKind::tkUString:
      FWriter->WriteBeginArray();
      for (int i = 0; i < count; ++i) FWriter->WriteString(values->GetItemValue(i).AsString());
      FWriter->WriteEndArray();
      return;
    case rtl::TTypeKind::tkInteger:
      FWriter->WriteBeginArray();
      for (int i = 0; i < count; ++i) FWriter->WriteInteger(values->GetItemValue(i).AsOrdinal());
      FWriter->WriteEndArray();
      return;
    case rtl::TTypeKind::tkFloat:
      FWriter->WriteBeginArray();
      for (int i = 0; i < count; ++i) FWriter->WriteDouble(values->GetItemValue(i).AsDouble());
      FWriter->WriteEndArray();
      return;
    case rtl::TTypeKind::tkClass: {
      // Each element's path is root.<name>.Item<i>; the path is put back after.
      const std::string saved = FWriter->fFullName;
      FWriter->WriteBeginArray();
      // For name "Points", element 2 gets the object name "Points.Item2", which CheckProp receives
      // when that element's properties are filtered.
      for (int i = 0; i < count; ++i) {
        FWriter->fObjName = name + ".Item" + std::to_string(i);
        WriteElement(values->GetItemValue(i).AsObject());
      }
      FWriter->WriteEndArray();
      FWriter->fObjName.clear();
      FWriter->fFullName = saved;
      return;
    }
    default:
      throw EXWriterException("Generic list " + list->ClassName() + " of " + item->Name() +
                              " is not supported");
  }
}

// The branch order decides the shape: a class matching several tests is written by the first one,
// so a generic list is never treated as a plain TList or collection.
void XWriter::WriteValue(rtl::TObject* v, const std::string& name) {
  if (!v) {
    FWriter->WriteNull();
    return;
  }
  rtl::TClass cls = v->ClassType();
  if (XPersistence::IsGenericList(cls, "")) {
    WriteGenericList(v, name);
  } else if (XPersistence::IsGenericDictionary(cls)) {
    auto* dict = dynamic_cast<rtl::IValueDictionary*>(v);
    if (!dict) throw EXWriterException("Dictionary " + cls->Name() + " is not supported");
    FWriter->WriteBeginArray();
    // A dictionary becomes an array of one-key objects: key "a" with an object gives
    // [{"a":{...}}], and a null value gives {"a":null}.
    dict->ForEachPair([&](const rtl::TValue& key, const rtl::TValue& value) {
      FWriter->WriteBeginObject().WriteName(key.AsString());
      WriteElement(value.AsObject());
      FWriter->WriteEndObject();
    });
    FWriter->WriteEndArray();
  } else if (XPersistence::IsList(cls)) {
    // The static_cast relies on IsList having matched the class; entries are taken as objects.
    auto* list = static_cast<rtl::TList*>(v);
    FWriter->WriteBeginArray();
    for (int i = 0; i < list->Count(); ++i) WriteElement(static_cast<rtl::TObject*>(list->Items(i)));
    FWriter->WriteEndArray();
  } else if (XPersistence::IsCollection(cls)) {
    auto* coll = static_cast<rtl::TCollection*>(v);
    FWriter->WriteBeginArray();
    for (int i = 0; i < coll->Count(); ++i) WriteElement(coll->Items(i));
    FWriter->WriteEndArray();
  } else if (XPersistence::IsBitmap(cls)) {
    auto* bmp = dynamic_cast<rtl::TBitmap*>(v);
    // A missing or empty bitmap is written as an empty string; otherwise its saved bytes are
    // written as hex text.
    FWriter->WriteString(bmp && !bmp->IsEmpty() ? rtl::BytesToHex(bmp->SaveToBytes()) : std::string());
  } else if (XPersistence::IsStrings(cls)) {
    auto* lines = static_cast<rtl::TStrings*>(v);
    FWriter->WriteBeginArray();
    for (int i = 0; i < lines->Count(); ++i) FWriter->WriteString(lines->Strings(i));
    FWriter->WriteEndArray();
  } else if (auto* io = dynamic_cast<IXPersistenceIO*>(IOReference()); io && io->IsReference(cls)) {
    FWriter->WriteString(io->GetReference(v));
  } else {
    WriteInstance(v);
  }
}

void XWriter::WriteInstance(rtl::TObject* o) {
  FWriter->WriteBeginObject();
  // With an empty ClassTypeKey the object carries no class member; tXJOps clears the key for
  // NoClassType saves to get this.
  if (!ClassTypeKey.empty()) FWriter->WriteName(ClassTypeKey).WriteString(o->ClassName());
  WriteProperties(o);
  FWriter->WriteEndObject();
}

void XWriter::WriteProperties(rtl::TObject* o) {
  for (const rtl::TPropertyInfo* p : SortedPublishedProperties(o->ClassType())) WriteProperty(o, p);
}

// Mode 0 filters by name alone. Other modes pass the current path and object name to CheckProp,
// which also receives fPropList, but only while DoPropList is set. A skipped property leaves no
// name in the output.
void XWriter::WriteProperty(rtl::TObject* o, const rtl::TPropertyInfo* p) {
  const std::string& n = p->Name();
  const rtl::TTypeKind k = p->Kind();
  bool included = Mode() == 0
                      ? IncludedByName(o, n, k, true)
                      : CheckProp(o, p, FWriter->fFullName, FWriter->fObjName, false,
                                  fDoPropList ? fPropList.get() : nullptr);
  if (!included) {
    DoLog("   Skipped " + n);
    return;
  }
  if (!LogOnlyExcluded()) DoLog("   Writing " + n);
  bool mayWrite = true;
  // The hook sees the token writer before the name is written; clearing mayWrite drops the
  // property with neither name nor value.
  if (OnCustomWriteProperty) OnCustomWriteProperty(o, n, k, FWriter.get(), mayWrite);
  if (!mayWrite) return;
  FWriter->WriteName(n);
  if (k != rtl::TTypeKind::tkClass) {
    WriteSimpleProperty(o, p);
    return;
  }
  rtl::TObject* child = p->GetValue(o).AsObject();
  // An assignable class property is written as its component's Name, or "" when the value is null
  // or not a component. The OnCustomIsAssignableProperty hook may overturn the class-based
  // decision.
  bool assignable = XPersistence::IsAssignableProperty(o, p);
  if (OnCustomIsAssignableProperty) OnCustomIsAssignableProperty(o, n, assignable);
  if (!assignable) {
    WriteValue(child, n);
  } else {
    auto* component = dynamic_cast<rtl::TComponent*>(child);
    FWriter->WriteString(component ? component->Name() : std::string());
  }
}

void XWriter::WriteSimpleProperty(rtl::TObject* o, const rtl::TPropertyInfo* p) {
  // The name is already written, so a property without a getter gets null as its value.
  if (!p->HasGetter()) {
    FWriter->WriteNull();
    return;
  }
  const rtl::TValue v = p->GetValue(o);
  switch (p->Kind()) {
    case rtl::TTypeKind::tkInteger:
      // Integer properties whose type name IsColor accepts are written as colour text such as
      // "#1A2B3C", not as numbers.
      if (XPersistence::IsColor(p->PropertyType()->Name()))
        FWriter->WriteString(ColorToText(static_cast<std::uint32_t>(v.AsOrdinal())));
      else
        FWriter->WriteInteger(v.AsOrdinal());
      break;
    case rtl::TTypeKind::tkChar:
    case rtl::TTypeKind::tkWChar:
    case rtl::TTypeKind::tkString:
    case rtl::TTypeKind::tkLString:
    case rtl::TTypeKind::tkUString: FWriter->WriteString(v.AsString()); break;
    case rtl::TTypeKind::tkEnumeration:
      // Boolean enumerations become true or false; other enumerations are written as their
      // ordinal.
      if (p->PropertyType()->As<rtl::TEnumTypeInfo>()->IsBoolean())
        FWriter->WriteBoolean(v.AsBoolean());
      else
        FWriter->WriteInteger(v.AsOrdinal());
      break;
    case rtl::TTypeKind::tkFloat: FWriter->WriteDouble(v.AsDouble()); break;
    case rtl::TTypeKind::tkSet:
      // A set is written as the integer mask that ToMask builds from its raw bytes.
      FWriter->WriteInteger(static_cast<std::int64_t>(
          p->PropertyType()->As<rtl::TSetTypeInfo>()->ToMask(v.GetReferenceToRawData())));
      break;
    case rtl::TTypeKind::tkInt64: FWriter->WriteInteger(v.AsOrdinal()); break;
    case rtl::TTypeKind::tkMethod: {
      auto* method = p->PropertyType()->As<rtl::TMethodTypeInfo>();
      const void* event = v.GetReferenceToRawData();
      // An event is written as its method's name, looked up in the class of GlobalRootObject; with
      // no root, or with no handler assigned, it is null.
      rtl::TObject* root = GlobalRootObject.Get();
      if (root && method->IsAssigned(event))
        FWriter->WriteString(root->ClassType()->MethodName(method->GetCode(event)));
      else
        FWriter->WriteNull();
      break;
    }
    default: FWriter->WriteNull(); break;
  }
  // Font Size properties are followed by an extra "IsFMX": true pair inside the same object.
  if (p->Name() == "Size" && o->InheritsFrom<rtl::TFont>()) FWriter->WriteName("IsFMX").WriteBoolean(true);
}

// Publishes DoPropList so that path recording can be switched through the property system.
RTL_DESCRIBE(XWriter, "x.Persistence") {
  c.Published().Property("DoPropList", &XWriter::DoPropList, &XWriter::SetDoPropList);
}

}  // namespace wisp
