#pragma once

// The object store: what the rest of the system calls to turn objects into
// JSON text and back. tXJOps holds, for one object or one class, the
// filtering mode and property list, keeps an item per object with the last
// JSON text, and calls the persistence facade with the store-wide settings.
// TXjSON keeps one tXJOps per class and one per object.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Object.h"
#include "rtl/StringList.h"
#include "xlib/xJson/lib/x.Persistence.Types.h"
#include "xlib/xJson/lib/x.json.types.h"

namespace wisp {

// The store-wide settings every save and load passes to the facade; the
// settings object of x.json.globals writes them.
struct tXJStoreSettings {
  bool log = true;
  bool logonlyExcluded = false;
  bool logEvents = false;
  bool ExComps = true;
};
extern tXJStoreSettings XJStoreSettings;

class tXJOps : public rtl::TObject {
  RTL_CLASS(tXJOps, rtl::TObject)

 public:
  // Operations for a class (no object) or for an object (may be none).
  explicit tXJOps(rtl::TClass aaClass);
  explicit tXJOps(rtl::TObject* aaObject = nullptr);
  ~tXJOps() override;

  tXJMode mode() const { return Fmode; }
  void setmode(tXJMode v) { Fmode = v; }
  const XExcludePropertyListArray& props() const { return Fprops; }
  rtl::TObject* aObject() const { return FaObject.Get(); }
  void setaObject(rtl::TObject* v) { FaObject = v; }
  rtl::TClass aClass() const { return FaClass; }
  // The items, one per object handled. The list shares them with the
  // callers and savers that hold them: clear and reset drop the list's
  // share, and an item goes when nobody holds it any more.
  const std::vector<std::shared_ptr<tXJItem>>& Items() const { return FItems; }
  txjSaver* Saver() const { return fSaver; }
  void setSaver(txjSaver* v) { fSaver = v; }
  bool KeepList() const { return FKeepList; }
  void setKeepList(bool v) { FKeepList = v; }
  bool UseMeta() const { return FUseMeta; }
  void setUseMeta(bool v) { FUseMeta = v; }
  const std::string& UIName() const { return FUIName; }
  void setUIName(const std::string& v) { FUIName = v; }
  rtl::TStringList* PropList() const { return FPropList.get(); }
  bool NoClassType() const { return FNoClassType; }
  void setNoClassType(bool v) { FNoClassType = v; }

  // ---- The property list (paths; "root." is added where missing) ----
  void ap(const std::string& aPropName);
  // A wildcard for the property and everything below it (include mode).
  void apo(const std::string& aPropName);
  // Every property of aObject but events; how many were added.
  std::int32_t apd();
  // Every non-event property of aobject under aPropname; the texts without
  // "root." (the caller owns the list).
  std::unique_ptr<rtl::TStringList> ApFrom(const std::string& aPropname, rtl::TObject* aobject);

  // ---- Operations ----
  // Writes the object (aaObject, else aObject) and returns its item; none
  // without an object.
  std::shared_ptr<tXJItem> json(rtl::TObject* aaObject = nullptr, const std::string& aname = "");
  // Loads the JSON into aaObject; the text, or "" when it failed (logged).
  std::string LoadFromJson(rtl::TObject* aaObject, const std::string& json);
  std::string LoadObject(rtl::TObject* aaObject, const std::string& afn, const std::string& aname);
  // The saver's results; 0 (and an error line) without a saver.
  std::int32_t SaveObject(rtl::TObject* aaObject, const std::string& afn, const std::string& aname);
  std::int32_t SaveAll(const std::string& afn);
  std::int32_t LoadMeta(const std::string& afn);
  void LogBefore(const std::string& ainfo);
  void LogAfter(const std::string& ainfo);
  void clear();
  void reset();

 protected:
  virtual void ItemUpdated(tXJItem* item);

 private:
  static std::string EnsureRoot(const std::string& s);
  void FinalProps();
  const std::shared_ptr<tXJItem>& FindOrCreateItem(rtl::TObject* o);
  const std::shared_ptr<tXJItem>& UpdateItem(const std::string& text, rtl::TObject* o, const std::string& name);

  tXJMode Fmode = xjEx;
  XExcludePropertyListArray Fprops;
  rtl::TWeakRef FaObject;
  std::vector<std::shared_ptr<tXJItem>> FItems;
  txjSaver* fSaver = nullptr;
  bool FKeepList = true;
  bool FUseMeta = true;
  rtl::TClass FaClass = nullptr;
  std::string FUIName;
  std::unique_ptr<rtl::TStringList> FPropList;
  bool FNoClassType = false;
  std::unique_ptr<rtl::TStringList> slp;
  std::unique_ptr<rtl::TStringList> slpFinal;
  std::string fJson;
};

class TXjSON : public rtl::TObject {
  RTL_CLASS(TXjSON, rtl::TObject)

 public:
  TXjSON();
  ~TXjSON() override;
  // The operations of a class or of an object, made on first request.
  tXJOps* GetOps(rtl::TClass aClass);
  tXJOps* GetOps(rtl::TObject* aObject);
  // New operations, not registered; the caller owns them.
  std::unique_ptr<tXJOps> GetOps();

 private:
  std::map<rtl::TClass, std::unique_ptr<tXJOps>> fOpsClasses;
  std::map<const rtl::TObject*, std::unique_ptr<tXJOps>> FOpsObjects;
};

// The store of the process, made at module start-up.
extern TXjSON* GlobalXjSON;

// The object as JSON through its registered operations (compact, sorted,
// events left out; without class members when ANoClassType). "" and an
// error line for none.
std::string xjToJson(rtl::TObject* AObject, bool ANoClassType);
// Loads the JSON into the object; false when it failed or was empty.
bool xjFromJson(const std::string& AJson, rtl::TObject* AObject, bool ANoClassType);

// The module start-up: GlobalXjSON and the settings object (whose log is
// switched off). Runs once from the module start-up sequence.
void InitXJsonModule();

}  // namespace wisp
