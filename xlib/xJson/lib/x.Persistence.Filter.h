#pragma once

// What the object writer and the object reader share: the filtering modes
// with their property lists, the log, and the decision whether a property
// takes part. Mode 0 filters by bare property name (GlobalExcludeProperties,
// or the object's own IXPersistence); mode 1 excludes and mode 2 includes by
// full property path (root.Font.Size), mode 2 also by path prefix ("*").

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Object.h"
#include "rtl/StringList.h"
#include "xlib/xJson/lib/x.Persistence.Types.h"

namespace wisp {

class XPropertyFilter : public rtl::TObject {
  RTL_CLASS(XPropertyFilter, rtl::TObject)

 public:
  XPropertyFilter();
  ~XPropertyFilter() override;

  // Filtering mode 0, 1 or 2; setting it logs the mode.
  std::int32_t Mode() const { return fMode; }
  void SetMode(std::int32_t Value);
  const XExcludePropertyListArray& ExProps() const { return fExProps; }
  void SetExProps(const XExcludePropertyListArray& Value) { fExProps = Value; }
  const XExcludePropertyListArray& IncProps() const { return fIncProps; }
  void SetIncProps(const XExcludePropertyListArray& Value) { fIncProps = Value; }
  // Also sets GlobalExcludeProperties.
  const XExcludePropertyListArray& ExcludeProperties() const { return FExcludeProperties; }
  void SetExcludeProperties(const XExcludePropertyListArray& Value);
  // Also sets GlobalExcludeComponents; logs.
  bool ExcludeComponents() const { return FExcludeComponents; }
  void SetExcludeComponents(bool Value);
  // Modes 1 and 2: event properties take no part; logs.
  bool ExcludeEvents() const { return FExcludeEvents; }
  void SetExcludeEvents(bool Value);
  bool Log() const { return FLog; }
  void SetLog(bool Value) { FLog = Value; }
  bool LogOnlyExcluded() const { return FLogOnlyExcluded; }
  void SetLogOnlyExcluded(bool Value) { FLogOnlyExcluded = Value; }
  bool LogEvents() const { return FLogEvents; }
  void SetLogEvents(bool Value) { FLogEvents = Value; }
  // Receives the log lines while Log is set.
  XLogEvent onlog;
  // The reference/factory object and the object whose methods name events;
  // setting either also sets its process-wide counterpart. Neither dangles.
  rtl::TObject* IOReference() const { return FIOReference.Get(); }
  void SetIOReference(rtl::TObject* Value);
  rtl::TObject* RootObject() const { return FRootObject.Get(); }
  void SetRootObject(rtl::TObject* Value);
  // Wildcard prefixes of the include list (mode 2), built before reading or
  // writing.
  rtl::TStringList* WildIncs() const { return FWildIncs.get(); }

  // `s` without its list-item segment: the first ".Item<digits>" segment
  // (root.Items.Item3.Name -> root.Items.Name); unchanged when none.
  static std::string ChopIndex(const std::string& s);
  // The lists' name comparison: ASCII letter case ignored, unless the name
  // holds an accent word ("cute", "uml", ...), which must match exactly.
  static bool InList(const XExcludePropertyListArray& list, const std::string& name);

 protected:
  // Sends a line to onlog while Log is set.
  void DoLog(const std::string& s);
  // Collects the entries ending in "*" of IncProps (mode 2) or ExProps
  // (mode 1), without the "*", and sends them to the class logger.
  void BuildWildIncludes(const std::string& title);
  bool CheckWild(const std::string& path, bool noteMonitor);
  // The mode 0 decision.
  bool IncludedByName(rtl::TObject* o, const std::string& name, rtl::TTypeKind kind, bool saving);
  // The mode 1 and 2 decision, with its log lines; a reader's lines differ
  // a little from a writer's. Adds included paths to propList when given.
  bool CheckProp(rtl::TObject* o, const rtl::TPropertyInfo* p, const std::string& fullName,
                 const std::string& objName, bool reading, rtl::TStringList* propList);

 private:
  std::int32_t fMode = 0;
  XExcludePropertyListArray fExProps, fIncProps, FExcludeProperties;
  bool FExcludeComponents = false;
  bool FExcludeEvents = false;
  bool FLog = false;
  bool FLogOnlyExcluded = false;
  bool FLogEvents = false;
  std::unique_ptr<rtl::TStringList> FWildIncs;
  rtl::TWeakRef FIOReference;
  rtl::TWeakRef FRootObject;
};

}  // namespace wisp
