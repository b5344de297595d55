#pragma once

// The persistence engine's entry point: XPersistence saves an object's
// published properties as JSON to a file or stream and loads them back,
// through a fresh object writer or reader per call, with the number
// separators pinned to "." and "," on the calling thread for the duration of
// the call (other threads keep the process's settings). Its class
// methods are the type classification rules the writer and reader ask.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/Object.h"
#include "rtl/Stream.h"
#include "rtl/StringList.h"
#include "rtl/TypeInfo.h"
#include "xlib/xJson/lib/x.Persistence.Types.h"

namespace wisp {

class XPropertyFilter;

class XPersistence : public rtl::TObject {
  RTL_CLASS(XPersistence, rtl::TObject)

 public:
  XPersistence();
  ~XPersistence() override;

  // ---- Loading and saving (mode 0, no log) ----
  // Reads the whole file, then LoadSettingsFromStream. Raises rtl::EFileError
  // when the file cannot be read.
  static void LoadSettingsFromFile(rtl::TObject* AObject, const std::string& AFileName);
  // Reads the JSON of AStream, from its start, into AObject.
  static void LoadSettingsFromStream(rtl::TObject* AObject, rtl::TStream& AStream);
  // Writes the JSON to the file (created or replaced as a whole).
  static void SaveSettingsToFile(rtl::TObject* AObject, const std::string& AFileName);
  // Writes AObject as JSON at AStream's position (a save does not rewind).
  static void SaveSettingsToStream(rtl::TObject* AObject, rtl::TStream& AStream);

  // ---- Filtered loading and saving with a log ----
  // amode 0, 1 or 2; aProps: the exclude list (mode 1) or include list
  // (mode 2). Returns a copy of logtext (the caller owns it).
  std::unique_ptr<rtl::TStringList> KwSaveSettingsToStream(
      rtl::TObject* AObject, std::int32_t amode, const XExcludePropertyListArray& aProps,
      bool aDoLog, bool adoLogOnlyEx, bool adoEv, bool aExComps, rtl::TStream& AStream);
  std::unique_ptr<rtl::TStringList> KwLoadSettingsFromStream(
      rtl::TObject* AObject, std::int32_t amode, const XExcludePropertyListArray& aProps,
      bool aDoLog, bool adoLogOnlyEx, bool adoEv, bool aExComps, rtl::TStream& AStream);
  // Records a log line while log is set.
  void dolog(const std::string& s);

  // After a Kw save: the full paths of the properties written (modes 1, 2),
  // each with its object.
  rtl::TStringList* proplist() const { return Fproplist.get(); }
  bool log() const { return Flog; }
  void setlog(bool value) { Flog = value; }
  // Lines recorded by dolog; none before the first; never cleared.
  rtl::TStringList* logtext() const { return FLogText.get(); }

  // ---- Type classification ----
  static std::string GetPropInfoName(const rtl::TPropertyInfo* APropInfo);
  static rtl::TTypeKind GetPropInfoType(const rtl::TPropertyInfo* APropInfo);
  static std::string GetPropInfoTypeName(const rtl::TPropertyInfo* APropInfo);
  // The base type of an enumeration property (Boolean for booleans).
  static const rtl::TTypeInfo* GetPropInfoDataTypeInfo(const rtl::TPropertyInfo* APropInfo);
  // The declared class of a class property; null otherwise.
  static rtl::TClass GetPropInfoDataTypeInfoClassType(const rtl::TPropertyInfo* APropInfo);
  static bool IsWriteOnly(const rtl::TPropertyInfo* APropInfo);
  static bool IsReadOnly(const rtl::TPropertyInfo* APropInfo);
  static std::string GetEnumName(const rtl::TTypeInfo* ATypeInfo, std::int64_t AValue);
  // Appends the value names of an enumeration property's type (of the
  // element type for a set property), lowest ordinal first.
  static void GetEnumValues(rtl::TStrings& AValues, const rtl::TPropertyInfo* APropInfo);

  static bool IsColor(const std::string& ATypeName);
  static bool IsStrokeKind(const std::string& ATypeName);
  static bool IsFillKind(const std::string& ATypeName);
  static bool IsDate(const std::string& ATypeName);
  static bool IsDateTime(const std::string& ATypeName);
  static bool IsTime(const std::string& ATypeName);

  // True when AClass or an ancestor bears one of the names (exactly).
  static bool IsDescendingClass(rtl::TClass AClass, const std::vector<std::string>& AClassParentList);
  static bool IsList(rtl::TClass AClass);
  static bool IsCollection(rtl::TClass AClass);
  static bool IsComponent(rtl::TClass AClass);
  static bool IsControl(rtl::TClass AClass);
  static bool IsBitmap(rtl::TClass AClass);
  static bool IsStrings(rtl::TClass AClass);
  // A class of the chain named TList<...> or TObjectList<...> whose name
  // holds AType (letter case ignored; any when AType is empty).
  static bool IsGenericList(rtl::TClass AClass, const std::string& AType);
  static bool IsGenericDictionary(rtl::TClass AClass);

  // A class property that is written and read as a component name (or as
  // "") instead of as a nested object.
  static bool IsAssignableProperty(rtl::TObject* AObject, const rtl::TPropertyInfo* APropInfo);

  // A new instance of a registered class, which must descend from
  // BaseClass when that is given. Raises EXReaderException.
  static std::unique_ptr<rtl::TObject> CreateObject(const std::string& AClassName,
                                                    rtl::TClass BaseClass);

 private:
  std::unique_ptr<rtl::TStringList> LogCopy() const;
  // The Kw settings of a writer or reader, with dolog as its log handler.
  void ConfigureKw(XPropertyFilter& f, std::int32_t amode, const XExcludePropertyListArray& aProps,
                   bool aDoLog, bool adoLogOnlyEx, bool adoEv, bool aExComps);

  std::unique_ptr<rtl::TStringList> Fproplist;
  bool Flog = false;
  std::unique_ptr<rtl::TStringList> FLogText;
};

}  // namespace wisp
