#pragma once

// What the persistence engine's writer, reader and facade share: the lists
// and hooks they take, the optional interfaces through which objects steer
// persistence, and the process-wide state of the engine.

#include <memory>
#include <string>
#include <vector>

#include "rtl/Event.h"
#include "rtl/Exception.h"
#include "rtl/Object.h"
#include "rtl/Classes.h"
#include "rtl/TypeInfo.h"

namespace wisp {

class XJSONWriter;
class XJSONReader;

// Property names (mode 0) or property paths (modes 1 and 2).
using XExcludePropertyListArray = std::vector<std::string>;
// Objects written as one array (not owned).
using XObjectArray = std::vector<rtl::TObject*>;

// Raised by CreateObject and by the object reader.
class EXReaderException : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// Per-property hooks: clearing the flag suppresses the normal output or
// reading (the reader's handler must then consume the value itself).
using XWriterCustomWritePropertyEvent =
    rtl::TEvent<void(rtl::TObject* AObject, const std::string& APropertyName,
                     rtl::TTypeKind APropertyKind, XJSONWriter* AWriter, bool& ACanWrite)>;
using XReaderCustomReadPropertyEvent =
    rtl::TEvent<void(rtl::TObject* AObject, const std::string& APropertyName,
                     rtl::TTypeKind APropertyKind, XJSONReader* AReader, bool& ACanRead)>;
// May override IsAssignableProperty for a class property.
using XWriterCustomIsAssignablePropertyEvent = rtl::TEvent<void(
    rtl::TObject* AObject, const std::string& APropertyName, bool& AIsAssignable)>;
// Receives one log line.
using XLogEvent = rtl::TEvent<void(const std::string& s)>;

// ---- Optional interfaces (asked for with dynamic_cast) ----

// The object being written or read decides on its properties (mode 0).
class IXPersistence {
 public:
  virtual ~IXPersistence() = default;
  virtual bool CanSaveProperty(rtl::TObject* AObject, const std::string& APropertyName,
                               rtl::TTypeKind APropertyKind) = 0;
  virtual bool CanLoadProperty(rtl::TObject* AObject, const std::string& APropertyName,
                               rtl::TTypeKind APropertyKind) = 0;
};

// An IO reference that makes objects by class name; the caller owns them.
class IXObjectFactory {
 public:
  virtual ~IXObjectFactory() = default;
  virtual std::unique_ptr<rtl::TObject> CreateObject(const std::string& AClassName,
                                                     rtl::TClass BaseClass) = 0;
};

// An IO reference that makes objects and writes some of them as references.
class IXPersistenceIO {
 public:
  virtual ~IXPersistenceIO() = default;
  virtual std::unique_ptr<rtl::TObject> CreateObject(const std::string& AClassName,
                                                     rtl::TClass BaseClass) = 0;
  virtual bool IsReference(rtl::TClass AClass) = 0;
  virtual std::string GetReference(rtl::TObject* AObject) = 0;
  virtual rtl::TObject* FindReference(const std::string& AId) = 0;
  virtual void FixOwners(rtl::TObject* AItem, rtl::TObject* AList) = 0;
};

// A list, collection or dictionary that names the class of its items.
class IXItemClassProvider {
 public:
  virtual ~IXItemClassProvider() = default;
  virtual rtl::TClass GetItemClass() = 0;
};

// A collection that makes the item receiving an object read for it.
class IXCollectionIO {
 public:
  virtual ~IXCollectionIO() = default;
  virtual rtl::TCollectionItem* AddItem(rtl::TObject* AObject) = 0;
};

// ---- Process-wide state of the engine ----

// The member that carries an object's class name ("$type"); empty: none.
extern std::string ClassTypeKey;
// The mode 0 exclude list of writers and readers.
extern XExcludePropertyListArray GlobalExcludeProperties;
// Component-valued properties are written and read as component names.
extern bool GlobalExcludeComponents;
// The object whose published methods name events; becomes none when that
// object is destroyed.
extern rtl::TWeakRef GlobalRootObject;
// The reference/factory object handed to new writers and readers; becomes
// none when that object is destroyed.
extern rtl::TWeakRef GlobalIOReference;
// Application hooks called through the facade's writers and readers.
extern XWriterCustomWritePropertyEvent OnGlobalWriteProperty;
extern XReaderCustomReadPropertyEvent OnGlobalReadProperty;

}  // namespace wisp
