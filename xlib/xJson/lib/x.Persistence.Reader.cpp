/*
 * Rebuilds objects from JSON read through an XJSONReader, the counterpart of the object writer's
 * layout. ReadValue chooses a reader by class: generic lists, dictionaries, lists, collections,
 * bitmaps and string lists are JSON arrays or strings, and other objects are JSON objects whose
 * members are matched to published properties by name. Every property passes the XPropertyFilter
 * test before its value is read. A failing property or element is logged, and the reader is
 * brought back to the depth it had before, so the rest of the document still loads. Properties
 * naming a reference object are only recorded while reading and are set by SolveReferences
 * afterwards.
 */
#include "xlib/xJson/lib/x.Persistence.Reader.h"

#include "rtl/Generics.h"
#include "rtl/Graphics.h"
#include "rtl/LogServices.h"
#include "rtl/Text.h"
#include "rtl/Value.h"
#include "xlib/xJson/lib/x.Persistence.Writer.h"
#include "xlib/xJson/lib/x.Persistence.h"

namespace wisp {
namespace {

// The three string kinds that are read as JSON strings; the character kinds are not included.
bool IsText(rtl::TTypeKind k) {
  return k == rtl::TTypeKind::tkString || k == rtl::TTypeKind::tkLString ||
         k == rtl::TTypeKind::tkUString;
}

// Bytes of hexadecimal text (two digits each); raises on anything else.
std::string HexBytes(const std::string& text) {
  // Accepts digits in either letter case; any other character raises.
  auto digit = [&](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw EXReaderException("Invalid bitmap data");
  };
  if (text.size() % 2 != 0) throw EXReaderException("Invalid bitmap data");
  std::string bytes(text.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
  return bytes;
}

std::uint32_t Little32(const std::string& b, size_t at) {
  std::uint32_t v = 0;
  // Little-endian: bytes 10 00 00 00 give 16. The caller has already checked that at + 4 bytes
  // exist.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

}  // namespace

XReader::XReader(rtl::TStream& AStream) : FReader(std::make_unique<XJSONReader>(AStream)) {}

XReader::~XReader() = default;

std::unique_ptr<rtl::TObject> XReader::Read(rtl::TClass AClass) { return ReadSingleObject(AClass); }

// The wildcard prefixes are needed only by the path modes.
void XReader::Read(rtl::TObject* AObject) {
  if (Mode() != 0) BuildWildIncludes("WildIncs");
  ReadValue(AObject);
}

std::vector<std::unique_ptr<rtl::TObject>> XReader::ReadArray(const std::string& AName) {
  std::vector<std::unique_ptr<rtl::TObject>> out;
  FReader->ReadBeginObject();
  while (FReader->HasNext()) {
    // Members with other names are skipped. Each member with this name adds its elements to the
    // same result.
    if (FReader->ReadName() != AName) {
      FReader->SkipValue();
      continue;
    }
    // Unlike a container inside an object, the array is the whole answer:
    // an element that cannot be read fails the call.
    FReader->ReadBeginArray();
    while (FReader->HasNext()) {
      if (FReader->IsNull()) FReader->SkipValue();  // how the writer writes none
      else if (auto o = ReadSingleObject(rtl::TObject::StaticClass())) out.push_back(std::move(o));
    }
    FReader->ReadEndArray();
  }
  FReader->ReadEndObject();
  return out;
}

// Each recorded id is looked up only after the whole document has been read. Without an
// IXPersistenceIO reference object, the properties stay as they are.
void XReader::SolveReferences() {
  auto* io = dynamic_cast<IXPersistenceIO*>(IOReference());
  if (!io) return;
  for (const auto& ref : FReferences)
    ref->Prop->SetValue(ref->Instance, rtl::TValue::From(io->FindReference(ref->Id)));
}

void XReader::ReadValue(rtl::TObject* obj) {
  // A missing object is matched by a JSON null.
  if (!obj) {
    FReader->ReadNull();
    return;
  }
  rtl::TClass cls = obj->ClassType();
  // The order matters when a class qualifies for more than one reader, since the first test that
  // holds wins.
  if (XPersistence::IsGenericList(cls, "")) ReadGenericList(obj);
  else if (XPersistence::IsGenericDictionary(cls)) ReadDictionary(obj);
  else if (XPersistence::IsList(cls)) ReadList(static_cast<rtl::TList*>(obj));
  else if (XPersistence::IsCollection(cls)) ReadCollection(static_cast<rtl::TCollection*>(obj));
  else if (XPersistence::IsBitmap(cls)) ReadBitmap(obj);
  else if (XPersistence::IsStrings(cls)) ReadStrings(static_cast<rtl::TStrings*>(obj));
  else ReadObjectInto(obj);
}

// When ClassTypeKey is set, it must be the first member, and its string value is the class name;
// when it is empty, nothing is read.
void XReader::ReadClassMember(std::string* className) {
  if (ClassTypeKey.empty()) return;
  if (FReader->Peek() != jstoName || FReader->ReadName() != ClassTypeKey)
    throw EXReaderException("\"" + ClassTypeKey + "\" property not found in Object descriptor.");
  std::string name = FReader->ReadString();
  if (className) *className = std::move(name);
}

void XReader::ReadObjectInto(rtl::TObject* obj) {
  if (!obj) {
    FReader->ReadNull();
    return;
  }
  FReader->ReadBeginObject();
  ReadClassMember(nullptr);  // the existing object keeps its class
  ReadProperties(obj);
  FReader->ReadEndObject();
}

std::unique_ptr<rtl::TObject> XReader::ReadSingleObject(rtl::TClass BaseClass) {
  FReader->ReadBeginObject();
  std::string name;
  ReadClassMember(&name);
  // Without a class member, the base class is created.
  if (name.empty()) name = BaseClass->Name();
  std::unique_ptr<rtl::TObject> instance;
  if (rtl::TObject* io = IOReference()) {
    // An IXObjectFactory is asked before an IXPersistenceIO. A reference object that offers
    // neither leaves instance empty, and the base class is created below.
    if (auto* factory = dynamic_cast<IXObjectFactory*>(io)) instance = factory->CreateObject(name, BaseClass);
    else if (auto* pio = dynamic_cast<IXPersistenceIO*>(io)) instance = pio->CreateObject(name, BaseClass);
  } else {
    instance = XPersistence::CreateObject(name, BaseClass);
  }
  if (!instance) {
    try {
      // If this fails too, instance stays empty: ReadProperties then skips every member and null
      // is returned.
      instance = BaseClass->Create();
    } catch (const std::exception& e) {
      rtl::ClassLog(this)->error("ReadSingleObject", e.what());
    }
  }
  ReadProperties(instance.get());  // an exception frees the instance
  FReader->ReadEndObject();
  return instance;
}

void XReader::ReadProperties(rtl::TObject* obj) {
  while (FReader->HasNext()) {
    // Every member is skipped when obj is null.
    if (obj && FReader->Peek() == jstoName) {
      const std::string& name = FReader->ReadName();
      const rtl::TPropertyInfo* found = nullptr;
      // The first published property whose name matches, ignoring case, takes the value. Members
      // without one are skipped.
      for (const rtl::TPropertyInfo* p : obj->ClassType()->GetPublishedProperties())
        if (rtl::SameText(p->Name(), name)) {
          found = p;
          break;
        }
      if (found) {
        ReadProperty(obj, found);
        continue;
      }
    }
    FReader->SkipValue();
  }
}

// Closes containers until the reader is back at the given depth, skipping values inside them. It
// stops early at the end of input.
void XReader::UnwindTo(std::int32_t depth) {
  while (FReader->Depth() > depth) {
    switch (FReader->Peek()) {
      case jstoEndObject: FReader->ReadEndObject(); break;
      case jstoEndArray: FReader->ReadEndArray(); break;
      case jstoEOF: return;
      default: FReader->SkipValue(); break;
    }
  }
}

void XReader::SkipBackTo(std::int32_t depth) {
  UnwindTo(depth);
  XJSONToken t = FReader->Peek();
  // If the failure came before the value was consumed, the value is still waiting at this depth
  // and is skipped. A name or closing token means it was already read.
  if (t != jstoName && t != jstoEndObject && t != jstoEndArray && t != jstoEOF) FReader->SkipValue();
}

void XReader::ReadProperty(rtl::TObject* obj, const rtl::TPropertyInfo* p) {
  const std::string n = p->Name();
  const rtl::TTypeKind k = p->Kind();
  // The depth before anything is read, which the error path returns to.
  const std::int32_t depth = FReader->Depth();
  try {
    bool included = Mode() == 0 ? IncludedByName(obj, n, k, false)
                                : CheckProp(obj, p, FReader->fFullName, FReader->fObjName, true, nullptr);
    if (!included) {
      FReader->SkipValue();
      return;
    }
    bool mayRead = true;
    // When the hook clears mayRead, nothing more is read here for the property.
    if (OnCustomReadProperty) OnCustomReadProperty(obj, n, k, FReader.get(), mayRead);
    if (!mayRead) return;
    if (k != rtl::TTypeKind::tkClass) {
      ReadSimpleProperty(obj, p);
      return;
    }
    rtl::TClass declared = XPersistence::GetPropInfoDataTypeInfoClassType(p);
    // The current value, when there is one, decides the kind of container, because its class can
    // be more specific than the declared one.
    rtl::TObject* current = p->HasGetter() ? p->GetValue(obj).AsObject() : nullptr;
    rtl::TClass c = current ? current->ClassType() : declared;
    if (XPersistence::IsGenericList(c, "") || XPersistence::IsGenericDictionary(c) ||
        XPersistence::IsList(c) || XPersistence::IsCollection(c) || XPersistence::IsBitmap(c) ||
        XPersistence::IsStrings(c)) {
      // Containers are filled in place. Without an existing one, there is nothing to fill and the
      // value is skipped.
      if (current) ReadValue(current);
      else FReader->SkipValue();
      return;
    }
    if (auto* io = dynamic_cast<IXPersistenceIO*>(IOReference()); io && io->IsReference(declared)) {
      if (FReader->IsNull()) {
        FReader->ReadNull();
        p->SetValue(obj, rtl::TValue::From(static_cast<rtl::TObject*>(nullptr)));
      } else {
        // The id string is kept with the object and the property until SolveReferences.
        FReferences.push_back(std::make_unique<XObjectReference>(obj, p, FReader->ReadString()));
      }
      return;
    }
    bool assignable = XPersistence::IsAssignableProperty(obj, p);
    if (OnCustomIsAssignableProperty) OnCustomIsAssignableProperty(obj, n, assignable);
    if (!assignable) {
      // A property that cannot be assigned is read into the object it already holds.
      ReadObjectInto(current);
      return;
    }
    std::string s = FReader->ReadString();
    // The string is a component name looked up on RootObject, and an empty name clears the
    // property. Without a component root, the value is read but not set.
    if (auto* root = dynamic_cast<rtl::TComponent*>(RootObject()))
      p->SetValue(obj, rtl::TValue::From(s.empty() ? nullptr : root->FindComponent(s)));
  } catch (const std::exception& e) {
    DoLog("FAIL " + n + " (" + e.what() + ") " + " xreader.readproperty");
    // The property is given up and the reader is resynchronised, so the next member can still be
    // read.
    SkipBackTo(depth);
  }
}

void XReader::ReadSimpleProperty(rtl::TObject* obj, const rtl::TPropertyInfo* p) {
  const std::string& n = p->Name();
  const std::int32_t depth = FReader->Depth();
  try {
    // A null value, or a property without a getter, leaves the property unchanged.
    if (!p->HasGetter() || FReader->IsNull()) {
      FReader->ReadNull();
      return;
    }
    const rtl::TTypeInfo* type = p->PropertyType();
    // Read-only values are still read, so the reader moves past them, but they are not set.
    const bool readOnly = !p->HasSetter();
    auto setOrdinal = [&](std::int64_t v) {
      auto* ordinal = type->As<rtl::TOrdinalTypeInfo>();
      // Out-of-range numbers raise and are handled by the error path at the end.
      if (!ordinal->InRange(v))
        throw EXReaderException("Value " + std::to_string(v) + " out of range for " + type->Name());
      if (!readOnly) p->SetValue(obj, rtl::TValue::FromOrdinal(type, v));
    };
    switch (p->Kind()) {
      case rtl::TTypeKind::tkInteger:
        if (XPersistence::IsColor(type->Name())) {
          std::string s = FReader->ReadString();
          std::uint32_t color;
          if (!TextToColor(s, color)) throw EXReaderException("Invalid colour \"" + s + "\"");
          // The colour keeps its 32 bits whatever the storage's sign.
          auto* ordinal = type->As<rtl::TOrdinalTypeInfo>();
          // With signed storage, the 32-bit pattern is kept: 0xFF0000FF is stored as -16776961.
          std::int64_t v = ordinal->IsUnsigned() ? static_cast<std::int64_t>(color)
                                                 : static_cast<std::int32_t>(color);
          if (!readOnly) p->SetValue(obj, rtl::TValue::FromOrdinal(type, v));
        } else {
          setOrdinal(FReader->ReadInt64());
        }
        break;
      case rtl::TTypeKind::tkChar:
      case rtl::TTypeKind::tkWChar:
      case rtl::TTypeKind::tkString:
      case rtl::TTypeKind::tkLString:
      case rtl::TTypeKind::tkUString: {
        std::string s = FReader->ReadString();
        if (!readOnly) p->SetValue(obj, rtl::TValue::From(s));
        break;
      }
      case rtl::TTypeKind::tkEnumeration:
        if (type->As<rtl::TEnumTypeInfo>()->IsBoolean()) {
          bool b = FReader->ReadBoolean();
          if (!readOnly) p->SetValue(obj, rtl::TValue::FromOrdinal(type, b ? 1 : 0));
        } else {
          setOrdinal(FReader->ReadInteger());
        }
        break;
      case rtl::TTypeKind::tkFloat: {
        double d = FReader->ReadDouble();
        if (!readOnly) p->SetValue(obj, rtl::TValue::From(d));
        break;
      }
      case rtl::TTypeKind::tkSet: {
        std::int64_t mask = FReader->ReadInt64();
        rtl::TValue v = rtl::TValue::Default(type);
        // A negative mask, or one that FromMask rejects, raises.
        if (mask < 0 || !type->As<rtl::TSetTypeInfo>()->FromMask(v.GetReferenceToRawData(),
                                                                  static_cast<std::uint64_t>(mask)))
          throw EXReaderException("Set value " + std::to_string(mask) + " out of range for " +
                                  type->Name());
        if (!readOnly) p->SetValue(obj, v);
        break;
      }
      case rtl::TTypeKind::tkInt64: setOrdinal(FReader->ReadInt64()); break;
      case rtl::TTypeKind::tkMethod: {
        auto* method = type->As<rtl::TMethodTypeInfo>();
        rtl::TValue v = rtl::TValue::Default(type);
        // Without a root object, the value must be null and the handler is set to its default. A
        // name the root class does not have also leaves the default.
        rtl::TObject* root = GlobalRootObject.Get();
        if (!root) {
          FReader->ReadNull();
        } else {
          std::string name = FReader->ReadString();
          if (const rtl::TMethodInfo* m = root->ClassType()->MethodAddress(name))
            method->Bind(v.GetReferenceToRawData(), root, *m);
        }
        p->SetValue(obj, v);
        break;
      }
      default: FReader->ReadNull(); break;
    }
    // A Size member may be followed by an IsFMX flag. It is consumed here, so ReadProperties never
    // sees it, and false converts the size with the factor 96/72.
    if (n == "Size" && obj->InheritsFrom<rtl::TFont>() && FReader->HasNext() &&
        FReader->Peek() == jstoName && FReader->PeekName() == "IsFMX") {
      FReader->ReadName();
      if (!FReader->ReadBoolean()) {
        auto* font = static_cast<rtl::TFont*>(obj);
        font->SetSize(font->Size() / 72 * 96);
      }
    }
  } catch (const std::exception& e) {
    DoLog("SET FAIL " + n + " (" + e.what() + ") " + " xreader.readpropinfovalue");
    SkipBackTo(depth);
  }
}

// Returns null for an element that could not be read, could not be created or is not of itemClass,
// and logs why. The reader always stays in step.
std::unique_ptr<rtl::TObject> XReader::ReadElement(rtl::TClass itemClass,
                                                   const rtl::TObject* container) {
  const std::string where = container ? " in " + container->ClassName() : std::string();
  const std::int32_t depth = FReader->Depth();
  std::unique_ptr<rtl::TObject> item;
  try {
    item = ReadSingleObject(itemClass);
  } catch (const std::exception& e) {
    DoLog("FAIL element of " + itemClass->Name() + where + " (" + e.what() + ")");
    // An element that was opened is closed; one that was not is dropped.
    if (FReader->Depth() > depth) UnwindTo(depth);
    else FReader->SkipValue();
    return nullptr;
  }
  if (!item) {
    DoLog("FAIL element of " + itemClass->Name() + where + " could not be created");
    return nullptr;
  }
  // A refused element is freed when item goes out of scope.
  if (!item->InheritsFrom(itemClass)) {
    DoLog("FAIL element " + item->ClassName() + " refused" + where);
    return nullptr;
  }
  return item;
}

void XReader::ReadGenericList(rtl::TObject* list) {
  auto* values = dynamic_cast<rtl::IValueList*>(list);
  const rtl::TTypeInfo* item = values ? values->ItemType() : nullptr;
  if (!item) throw EXReaderException("Generic list " + list->ClassName() + " is not supported");
  const rtl::TTypeKind kind = item->Kind();
  // Simple item types are read as JSON scalars, and nulls are skipped.
  if (IsText(kind) || kind == rtl::TTypeKind::tkInteger || kind == rtl::TTypeKind::tkFloat) {
    values->ClearItems();
    FReader->ReadBeginArray();
    while (FReader->HasNext()) {
      if (FReader->IsNull()) FReader->SkipValue();
      else if (IsText(kind)) values->AddItemValue(rtl::TValue::From(FReader->ReadString()));
      else if (kind == rtl::TTypeKind::tkFloat) values->AddItemValue(rtl::TValue::From(FReader->ReadDouble()));
      else values->AddItemValue(rtl::TValue::From(FReader->ReadInteger()));
    }
    FReader->ReadEndArray();
    return;
  }
  if (kind != rtl::TTypeKind::tkClass)
    throw EXReaderException("Generic list " + list->ClassName() + " of " + item->Name() +
                            " is not supported");
  rtl::TClass itemClass = item->As<rtl::TClassInfo>();
  // An IXItemClassProvider can replace the declared item class.
  if (auto* provider = dynamic_cast<IXItemClassProvider*>(list)) itemClass = provider->GetItemClass();
  const std::string savedName = FReader->fDeferredName;
  const std::string savedPath = FReader->fFullName;
  values->ClearItems();
  int count = 0;
  FReader->ReadBeginArray();
  while (FReader->HasNext()) {
    if (FReader->IsNull()) {
      FReader->SkipValue();
      continue;
    }
    ++count;
    std::string objName = savedName;
    if (!objName.empty() && objName.back() != '.') objName += '.';
    // Elements are numbered from 1 over the non-null entries, failed ones included. Example: with
    // fDeferredName "Items", the third gets "Items.Item3", which the paths of its properties are
    // built from.
    FReader->fObjName = objName + "Item" + std::to_string(count);
    if (auto element = ReadElement(itemClass, list)) {
      if (auto* io = dynamic_cast<IXPersistenceIO*>(IOReference())) io->FixOwners(element.get(), list);
      values->AddItemValue(rtl::TValue::From(element.get()));
      // release comes after the add, so an add that raises still frees the element.
      element.release();  // the list has it now
    }
  }
  FReader->ReadEndArray();
  // Restores the path, so properties after the list are checked against the enclosing object.
  FReader->fObjName.clear();
  FReader->fFullName = savedPath;
}

// Expects an array of one-member objects, each {"key": value}. A null value adds no pair.
void XReader::ReadDictionary(rtl::TObject* dict) {
  auto* values = dynamic_cast<rtl::IValueDictionary*>(dict);
  if (!values || !IsText(values->KeyType()->Kind()) ||
      values->ValueType()->Kind() != rtl::TTypeKind::tkClass)
    throw EXReaderException("Dictionary " + dict->ClassName() + " is not supported");
  rtl::TClass itemClass = values->ValueType()->As<rtl::TClassInfo>();
  if (auto* provider = dynamic_cast<IXItemClassProvider*>(dict)) itemClass = provider->GetItemClass();
  values->ClearItems();
  FReader->ReadBeginArray();
  while (FReader->HasNext()) {
    if (FReader->IsNull()) {
      FReader->SkipValue();
      continue;
    }
    FReader->ReadBeginObject();
    // The key is unescaped before it is used.
    std::string key = UnescapeJSONText(FReader->ReadName());
    if (FReader->IsNull()) {
      FReader->ReadNull();
    } else if (auto element = ReadElement(itemClass, dict)) {
      values->SetPairValue(rtl::TValue::From(key), rtl::TValue::From(element.get()));
      element.release();  // the dictionary has it now
    }
    FReader->ReadEndObject();
  }
  FReader->ReadEndArray();
}

void XReader::ReadList(rtl::TList* list) {
  rtl::TClass itemClass = rtl::TObject::StaticClass();
  if (auto* provider = dynamic_cast<IXItemClassProvider*>(list)) itemClass = provider->GetItemClass();
  list->Clear();
  FReader->ReadBeginArray();
  while (FReader->HasNext()) {
    if (FReader->IsNull()) {
      FReader->SkipValue();
    } else if (auto element = ReadElement(itemClass, list)) {
      if (auto* io = dynamic_cast<IXPersistenceIO*>(IOReference())) io->FixOwners(element.get(), list);
      // FixOwners runs before the add. The list takes the raw pointer.
      list->Add(element.release());  // the list's owner answers for its items
    }
  }
  FReader->ReadEndArray();
}

void XReader::ReadCollection(rtl::TCollection* coll) {
  auto* io = dynamic_cast<IXCollectionIO*>(coll);
  coll->Clear();
  FReader->ReadBeginArray();
  while (FReader->HasNext()) {
    if (FReader->IsNull()) {
      FReader->SkipValue();
      continue;
    }
    // Read whole before the collection sees it: an element that fails
    // leaves no item behind.
    auto element = ReadElement(coll->ItemClass(), coll);
    if (!element) continue;
    if (io) {
      // The collection makes the item; the object read is assigned and freed.
      if (rtl::TCollectionItem* item = io->AddItem(element.get()))
        if (auto* source = dynamic_cast<rtl::TPersistent*>(element.get())) item->Assign(source);
    } else {
      // An item of the item class (ReadElement saw to it) joins as it is.
      static_cast<rtl::TCollectionItem*>(element.release())->SetCollection(coll);
    }
  }
  FReader->ReadEndArray();
}

void XReader::ReadBitmap(rtl::TObject* bmp) {
  if (FReader->IsNull()) return;
  std::string text = FReader->ReadString();
  auto* bitmap = dynamic_cast<rtl::TBitmap*>(bmp);
  if (text.empty() || !bitmap) return;
  std::string bytes = HexBytes(text);
  // Loaded only when the size agrees with the header: nothing is allocated
  // for a header that lies.
  if (bytes.size() < 12 || bytes.compare(0, 4, "WBMP") != 0 ||
      static_cast<std::uint64_t>(bytes.size() - 12) !=
          std::uint64_t{4} * Little32(bytes, 4) * Little32(bytes, 8))
    throw EXReaderException("Bitmap data does not agree with its header");
  bitmap->LoadFromBytes(bytes);
}

void XReader::ReadStrings(rtl::TStrings* lines) {
  lines->Clear();
  FReader->ReadBeginArray();
  while (FReader->HasNext()) {
    // Null entries are skipped.
    if (FReader->IsNull()) FReader->SkipValue();
    else lines->Add(FReader->ReadString());
  }
  FReader->ReadEndArray();
}

// XReader is registered with no published properties of its own.
RTL_DESCRIBE(XReader, "x.Persistence") {}

}  // namespace wisp
