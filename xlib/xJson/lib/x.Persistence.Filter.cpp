/*
 * Decides whether a property takes part in reading or writing, and produces the log lines that
 * explain each decision. The mode setters keep process-wide copies of several settings that other
 * code reads. CheckProp implements the path modes: a list item's path loses its ".Item<n>" segment
 * before it is compared, mode 1 tests the exclude list, and mode 2 tests the include list and the
 * wildcard prefixes built by BuildWildIncludes. IncludedByName is the mode 0 test by bare name.
 */
#include "xlib/xJson/lib/x.Persistence.Filter.h"

#include "rtl/LogServices.h"
#include "rtl/Text.h"

namespace wisp {

// Starts with an empty list, so CheckWild finds nothing before BuildWildIncludes has run.
XPropertyFilter::XPropertyFilter() : FWildIncs(std::make_unique<rtl::TStringList>()) {}
XPropertyFilter::~XPropertyFilter() = default;

// Any value other than 1 or 2 is logged as mode 0, but it is stored as given. CheckProp treats
// every value other than 1 as the include mode.
void XPropertyFilter::SetMode(std::int32_t Value) {
  fMode = Value;
  if (Value == 1) DoLog("MODE 1 (Kw Ex Mode)");
  else if (Value == 2) DoLog("MODE 2 (Kw Inc Mode)");
  else DoLog("MODE 0 (default)");
}

void XPropertyFilter::SetExcludeProperties(const XExcludePropertyListArray& Value) {
  FExcludeProperties = Value;
  // IncludedByName reads the global copy, so the filter set last decides for every filter.
  GlobalExcludeProperties = Value;
}

void XPropertyFilter::SetExcludeComponents(bool Value) {
  FExcludeComponents = Value;
  GlobalExcludeComponents = Value;
  DoLog(Value ? "Exclude Components TRUE" : "Exclude Components FALSE");
}

void XPropertyFilter::SetExcludeEvents(bool Value) {
  FExcludeEvents = Value;
  DoLog(Value ? "Exclude Events TRUE" : "Exclude Events FALSE");
}

void XPropertyFilter::SetIOReference(rtl::TObject* Value) {
  FIOReference = Value;
  GlobalIOReference = Value;
}

void XPropertyFilter::SetRootObject(rtl::TObject* Value) {
  FRootObject = Value;
  GlobalRootObject = Value;
}

void XPropertyFilter::DoLog(const std::string& s) {
  // Lines go out only when Log is on and a handler is set.
  if (FLog && onlog) onlog(s);
}

std::string XPropertyFilter::ChopIndex(const std::string& s) {
  // The segment must be ".Item" followed by at least one digit and then a dot or the end. Example:
  // in root.Items.Item3.Name, the match at ".Items" fails because 's' follows, and ".Item3" is
  // removed. A name such as ".ItemCount" is never cut.
  for (size_t at = s.find(".Item"); at != std::string::npos; at = s.find(".Item", at + 1)) {
    size_t end = at + 5;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    if (end > at + 5 && (end == s.size() || s[end] == '.')) return s.substr(0, at) + s.substr(end);
  }
  return s;
}

bool XPropertyFilter::InList(const XExcludePropertyListArray& list, const std::string& name) {
  bool exact = false;
  // A name containing any of these words is compared exactly; for example, "Eacute" matches only
  // "Eacute".
  for (const char* accent : {"cute", "grave", "uml", "circ", "tilde", "ring", "cedil"})
    if (name.find(accent) != std::string::npos) exact = true;
  for (const std::string& entry : list)
    if (exact ? entry == name : rtl::SameText(entry, name)) return true;
  return false;
}

void XPropertyFilter::BuildWildIncludes(const std::string& title) {
  // A fresh list each time, so entries from an earlier mode or list do not stay behind. It is
  // sorted, ignores case and drops duplicates.
  FWildIncs = std::make_unique<rtl::TStringList>();
  FWildIncs->SetSorted(true);
  FWildIncs->SetCaseSensitive(false);
  FWildIncs->SetDuplicates(rtl::TDuplicates::dupIgnore);
  for (const std::string& entry : fMode == 2 ? fIncProps : fExProps)
    if (!entry.empty() && entry.back() == '*') FWildIncs->Add(entry.substr(0, entry.size() - 1));
  rtl::ClassLog(this)->Send(title, FWildIncs.get());
}

bool XPropertyFilter::CheckWild(const std::string& path, bool noteMonitor) {
  const std::string lower = rtl::LowerCase(path);
  for (int i = 0; i < FWildIncs->Count(); ++i) {
    const std::string w = rtl::LowerCase(FWildIncs->Strings(i));
    if (noteMonitor && lower.find("xmonitor") != std::string::npos)
      rtl::ClassLog(this)->Send("WILD:" + path, w);
    // A plain text prefix test, so "root.font" also matches "root.FontColor".
    if (lower.starts_with(w)) return true;
  }
  return false;
}

bool XPropertyFilter::IncludedByName(rtl::TObject* o, const std::string& name, rtl::TTypeKind kind,
                                     bool saving) {
  // An object implementing IXPersistence decides for itself, per direction, and the global exclude
  // list is then not consulted.
  if (auto* own = dynamic_cast<IXPersistence*>(o))
    return saving ? own->CanSaveProperty(o, name, kind) : own->CanLoadProperty(o, name, kind);
  return !InList(GlobalExcludeProperties, name);
}

bool XPropertyFilter::CheckProp(rtl::TObject* o, const rtl::TPropertyInfo* p,
                                const std::string& fullName, const std::string& objName,
                                bool reading, rtl::TStringList* propList) {
  const std::string& n = p->Name();
  try {
    const std::string full = fullName + "." + n;
    std::string path = full;
    std::string reason;
    bool included;
    // Event properties are refused before any list is consulted.
    bool event = FExcludeEvents && p->Kind() == rtl::TTypeKind::tkMethod;
    if (event) {
      included = false;
      reason = "   '{EXCLUDED}: exEvents " + full + "',";
    } else {
      if (!objName.empty()) {
        // A list item's path is compared without its index; a reader's path can also hold "..",
        // which is collapsed to ".".
        path = ChopIndex(full);
        if (reading)
          for (size_t at; (at = path.find("..")) != std::string::npos;) path.erase(at, 1);
      }
      if (fMode == 1) {
        included = !InList(fExProps, path);
        if (!included) reason = "   '{EXCLUDED}: ISin ExProps " + path + "',";
      } else {
        included = InList(fIncProps, path) || CheckWild(path, !reading);
        if (!included) reason = "   '{EXCLUDED}: NOTin IncProps " + path + "',";
      }
    }
    // The list receives the full path with its index, paired with the object.
    if (included && propList) propList->AddObject(full, o);
    // A reader names every property it decides on, whatever the detail
    // lines that follow.
    if (reading) DoLog("PROPP: " + full);
    // Event lines appear only with LogEvents, and only excluded properties are detailed when
    // LogOnlyExcluded is set.
    if (FLog && (!event || FLogEvents) && (!FLogOnlyExcluded || !included)) {
      if (!reading) {
        DoLog("");
        DoLog("PFN TO CHECK: " + path);
      }
      DoLog("Full Name: \"" + full + "\"");
      if (!reason.empty()) DoLog(reason);
      DoLog((reading ? "   Reader ffullname: " : "   Writer ffullname: ") + fullName);
      DoLog("   pname: " + n);
      if (!objName.empty()) DoLog("   **CHOPPEDLSIT: " + ChopIndex(full));
    }
    return included;
  } catch (const std::exception& e) {
    rtl::ClassLog(this)->error("CheckProp", e.what());
    DoLog(std::string("   ERROR - ") + e.what());
    return false;
  }
}

RTL_DESCRIBE(XPropertyFilter, "x.Persistence") {
  c.Published()
      .Property("Mode", &XPropertyFilter::Mode, &XPropertyFilter::SetMode)
      .Property("ExcludeComponents", &XPropertyFilter::ExcludeComponents,
                &XPropertyFilter::SetExcludeComponents)
      .Property("ExcludeEvents", &XPropertyFilter::ExcludeEvents, &XPropertyFilter::SetExcludeEvents)
      .Property("Log", &XPropertyFilter::Log, &XPropertyFilter::SetLog)
      .Property("LogOnlyExcluded", &XPropertyFilter::LogOnlyExcluded,
                &XPropertyFilter::SetLogOnlyExcluded)
      .Property("LogEvents", &XPropertyFilter::LogEvents, &XPropertyFilter::SetLogEvents)
      .Property("IOReference", &XPropertyFilter::IOReference, &XPropertyFilter::SetIOReference)
      .Property("RootObject", &XPropertyFilter::RootObject, &XPropertyFilter::SetRootObject);
}

}  // namespace wisp
