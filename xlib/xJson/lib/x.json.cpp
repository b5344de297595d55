/*
 * Keeps per-class and per-object operation sets that save objects to JSON and load them back
 * through XPersistence's filtered Kw calls. A tXJOps collects property paths in slp, and
 * FinalProps turns them into Fprops for the filter mode. json() saves into a memory stream and
 * records the text, paths and log in a tXJItem kept in FItems. LoadFromJson reads a text into an
 * object and restores the affected globals afterwards. TXjSON owns the cached operation sets, and
 * xjToJson and xjFromJson use the store installed by InitXJsonModule.
 */
#include "xlib/xJson/lib/x.json.h"

#include "rtl/Classes.h"
#include "rtl/LogServices.h"
#include "rtl/Stream.h"
#include "rtl/Text.h"
#include "xlib/xJson/lib/x.Persistence.h"
#include "xlib/xJson/lib/x.json.globals.h"
#include "xlib/xJson/lib/x.strUtils.h"

namespace wisp {

// Read by json and LoadFromJson for the Kw log, log-only-excluded, event-log and component flags.
tXJStoreSettings XJStoreSettings;
// Null until InitXJsonModule runs; before that, xjToJson logs and returns an empty string.
TXjSON* GlobalXjSON = nullptr;

namespace {

// Path lists are sorted, case-blind and drop duplicates, so adding "root.Font" and then
// "ROOT.font" keeps one entry.
std::unique_ptr<rtl::TStringList> PathList() {
  auto sl = std::make_unique<rtl::TStringList>();
  sl->SetSorted(true);
  sl->SetCaseSensitive(false);
  sl->SetDuplicates(rtl::TDuplicates::dupIgnore);
  sl->SetDelimiter('.');
  return sl;
}

// Puts a value back when the scope ends, however it ends.
template <class T>
class TRestore {
 public:
  explicit TRestore(T& target) : target_(target), saved_(target) {}
  ~TRestore() { target_ = saved_; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& target_;
  T saved_;
};

// Every tXJOps log line goes to the log named "tXJOps".
rtl::TClassLog* Logger() { return rtl::NamedLog("tXJOps"); }

}  // namespace

// Delegates to the object constructor with null, then records the class, so such an ops has no
// object until one is set.
tXJOps::tXJOps(rtl::TClass aaClass) : tXJOps(static_cast<rtl::TObject*>(nullptr)) { FaClass = aaClass; }

tXJOps::tXJOps(rtl::TObject* aaObject)
    : FaObject(aaObject),
      FPropList(std::make_unique<rtl::TStringList>()),
      slp(PathList()),
      slpFinal(PathList()) {}

tXJOps::~tXJOps() = default;

// Prefixes "root." unless the text already starts with it in any letter case: "Font.Size" becomes
// "root.Font.Size", while "Root.Top" stays as it is.
std::string tXJOps::EnsureRoot(const std::string& s) {
  return rtl::LowerCase(s).starts_with("root.") ? s : "root." + s;
}

void tXJOps::ap(const std::string& aPropName) { slp->Add(EnsureRoot(aPropName)); }
// "Font" becomes "root.Font*"; ap's own EnsureRoot then changes nothing.
void tXJOps::apo(const std::string& aPropName) { ap(EnsureRoot(aPropName + "*")); }

// Adds a path for each non-event property at public visibility or above, or returns 0 without an
// object. The count includes names that the list already held and so ignored.
std::int32_t tXJOps::apd() {
  rtl::TObject* o = aObject();
  if (!o) return 0;
  std::int32_t added = 0;
  for (const rtl::TPropertyInfo* p : o->ClassType()->GetProperties()) {
    if (p->Kind() == rtl::TTypeKind::tkMethod || p->Visibility() < rtl::TMemberVisibility::mvPublic)
      continue;
    ap(p->Name());
    ++added;
  }
  return added;
}

std::unique_ptr<rtl::TStringList> tXJOps::ApFrom(const std::string& aPropname, rtl::TObject* aobject) {
  auto out = std::make_unique<rtl::TStringList>();
  if (!aobject) return out;
  for (const rtl::TPropertyInfo* p : aobject->ClassType()->GetProperties()) {
    if (p->Kind() == rtl::TTypeKind::tkMethod || p->Visibility() < rtl::TMemberVisibility::mvPublic)
      continue;
    std::string path = EnsureRoot(aPropname + "." + p->Name());
    ap(path);
    // Drops the five-character prefix, so for aPropname "Font" the result gets "Font.Size" while
    // slp gets "root.Font.Size".
    out->Add(path.substr(5));
  }
  return out;
}

// Rebuilds Fprops from slp; json and LoadFromJson call this before each Kw call, since Fprops is
// what the filter receives.
void tXJOps::FinalProps() {
  slpFinal->Clear();
  for (int i = 0; i < slp->Count(); ++i) slpFinal->Add(slp->Strings(i));
  // In include mode, the strings that txStr::Spider derives from the paths are added too.
  if (Fmode == xjInc) {
    auto ancestors = txStr::Spider(*slpFinal);
    for (int i = 0; i < ancestors->Count(); ++i) slpFinal->Add(ancestors->Strings(i));
  }
  // A bare "root" entry is removed, in any letter case, since the list ignores case.
  int root = slpFinal->IndexOf("root");
  if (root >= 0) slpFinal->Delete(root);
  Fprops.clear();
  for (int i = 0; i < slpFinal->Count(); ++i) Fprops.push_back(slpFinal->Strings(i));
}

// Finds the item by object pointer with a linear scan and adds one when none matches. The returned
// reference points into FItems and holds only until FItems next changes.
const std::shared_ptr<tXJItem>& tXJOps::FindOrCreateItem(rtl::TObject* o) {
  for (const auto& item : FItems)
    if (item->aObject() == o) return item;
  auto item = std::make_shared<tXJItem>();
  item->setaObject(o);
  FItems.push_back(std::move(item));
  return FItems.back();
}

const std::shared_ptr<tXJItem>& tXJOps::UpdateItem(const std::string& text, rtl::TObject* o,
                                                   const std::string& name) {
  const std::shared_ptr<tXJItem>& item = FindOrCreateItem(o);
  item->setjson(text);
  // An empty name keeps the item's current name.
  if (!name.empty()) item->setname(name);
  item->setaObject(o);
  item->setXJO(this);
  item->setIsComp(XPersistence::IsControl(o->ClassType()));
  item->setclassname(o->ClassName());
  // For controls, the component's Name fills an empty item name, and the owner's Name is recorded
  // when there is an owner.
  if (item->IsComp()) {
    auto* c = static_cast<rtl::TComponent*>(o);
    if (!c->Name().empty() && item->name().empty()) item->setname(c->Name());
    if (c->Owner()) item->setownerName(c->Owner()->Name());
  }
  ItemUpdated(item.get());
  return item;
}

// Does nothing here.
void tXJOps::ItemUpdated(tXJItem*) {}

void tXJOps::LogBefore(const std::string& ainfo) {
  Logger()->Send("START OPERATION " + ainfo);
  Logger()->Send("mode", rtl::TypeInfoOf<tXJMode>()->As<rtl::TEnumTypeInfo>()->GetEnumName(Fmode));
  std::string props;
  // Joins the final paths with commas for the log.
  for (const std::string& p : Fprops) props += (props.empty() ? "" : ",") + p;
  Logger()->Send("Props", props);
}

void tXJOps::LogAfter(const std::string& ainfo) { Logger()->Send("END OPERATION " + ainfo); }

std::shared_ptr<tXJItem> tXJOps::json(rtl::TObject* aaObject, const std::string& aname) {
  rtl::TObject* o = aaObject ? aaObject : aObject();
  if (!o) return nullptr;
  // An unnamed call names the item by the count of items before it, e.g. "0" when FItems was
  // empty.
  const size_t before = FItems.size();
  std::unique_ptr<rtl::TStringList> log;
  XPersistence facade;
  rtl::TMemoryStream stream;
  {
    // The block ends before the results are read, so ClassTypeKey is back to its value even if the
    // save raises.
    TRestore keepKey(ClassTypeKey);
    if (FNoClassType) ClassTypeKey.clear();
    // Excluded properties are cleared so that only Fprops and the mode filter this save.
    GlobalExcludeProperties.clear();
    FinalProps();
    LogBefore("json");
    log = facade.KwSaveSettingsToStream(o, Fmode, Fprops, XJStoreSettings.log,
                                        XJStoreSettings.logonlyExcluded, XJStoreSettings.logEvents,
                                        XJStoreSettings.ExComps, stream);
  }
  if (XJStoreSettings.log) Logger()->Send("XJWRITERlog", log.get());
  // FPropList and the item both receive the facade's path list from this save.
  FPropList->Clear();
  FPropList->AddStrings(*facade.proplist());
  fJson = stream.DataString();
  std::shared_ptr<tXJItem> item = UpdateItem(fJson, o, aname.empty() ? std::to_string(before) : aname);
  item->proplist()->Clear();
  item->proplist()->AddStrings(*facade.proplist());
  item->ParseLog()->Clear();
  item->ParseLog()->AddStrings(*log);
  LogAfter("json");
  return item;
}

std::string tXJOps::LoadFromJson(rtl::TObject* aaObject, const std::string& json) {
  if (json.empty()) {
    Logger()->error(" tXJOps.LoadObject - no json");
    return {};
  }
  // What the load changes is put back however it ends, so that a malformed
  // text never leaves later saves without their class members.
  TRestore keepKey(ClassTypeKey);
  TRestore keepIO(GlobalIOReference);
  TRestore keepComponents(GlobalExcludeComponents);
  try {
    // GlobalRootObject is not among the restored values and stays set to aaObject after return, so
    // later writes resolve event names against it.
    GlobalRootObject = aaObject;
    if (FNoClassType) ClassTypeKey.clear();
    // The loaded object itself serves as the IO reference for this load.
    GlobalIOReference = aaObject;
    FindOrCreateItem(aaObject)->setjson(json);
    GlobalExcludeProperties.clear();
    FinalProps();
    LogBefore("LoadFromJson");
    XPersistence facade;
    rtl::TMemoryStream stream(json);
    auto log = facade.KwLoadSettingsFromStream(aaObject, Fmode, Fprops, XJStoreSettings.log,
                                               XJStoreSettings.logonlyExcluded,
                                               XJStoreSettings.logEvents, XJStoreSettings.ExComps,
                                               stream);
    if (XJStoreSettings.log) Logger()->Send("xjREADERlog", log.get());
    LogAfter("LoadFromJson");
    // Returning the text signals success; an empty string means failure, which xjFromJson turns
    // into false.
    return json;
  } catch (const std::exception& e) {
    Logger()->error(" tXJOps.LoadObject", e.what());
    return {};
  }
}

std::string tXJOps::LoadObject(rtl::TObject* aaObject, const std::string& afn, const std::string& aname) {
  try {
    if (!fSaver) {
      Logger()->error(" tXJOps.LoadObject - no saver");
      return {};
    }
    // The text comes from the saver, then a plain mode-0 load runs with no filter, paths or log.
    std::string text = fSaver->LoadItemFromFile(afn, aname);
    if (text.empty()) {
      Logger()->error(" tXJOps.LoadObject - no json");
      return {};
    }
    FindOrCreateItem(aaObject)->setjson(text);
    TRestore keepKey(ClassTypeKey);
    if (FNoClassType) ClassTypeKey.clear();
    rtl::TMemoryStream stream(text);
    XPersistence::LoadSettingsFromStream(aaObject, stream);
    return text;
  } catch (const std::exception& e) {
    Logger()->error(" tXJOps.LoadObject", e.what());
    return {};
  }
}

std::int32_t tXJOps::SaveObject(rtl::TObject* aaObject, const std::string& afn, const std::string& aname) {
  if (!fSaver) {
    Logger()->error(" tXJOps.SaveObject - no saver");
    return 0;
  }
  // The object is serialized again through json first, then the saver writes that item; the result
  // is 0 when json has no object.
  std::shared_ptr<tXJItem> item = json(aaObject, aname);
  return item ? fSaver->SaveItemToFile(item, afn, aname) : 0;
}

std::int32_t tXJOps::SaveAll(const std::string& afn) {
  if (!fSaver) {
    Logger()->error(" tXJOps.SaveAll - no saver");
    return 0;
  }
  // A copy of the list: json may add items. An item whose object is gone
  // has nothing to write.
  const std::vector<std::shared_ptr<tXJItem>> items = FItems;
  for (const auto& item : items)
    if (item->aObject()) json(item->aObject(), item->name());
  // An empty file name saves each item to its own file; otherwise all items go to one file.
  return afn.empty() ? fSaver->SaveAllToFiles() : fSaver->SaveAllToSingleFile(afn);
}

std::int32_t tXJOps::LoadMeta(const std::string& afn) {
  if (!fSaver) {
    Logger()->error(" tXJOps.LoadMeta - no saver");
    return 0;
  }
  return fSaver->LoadMeta(afn);
}

void tXJOps::clear() { FItems.clear(); }

// Unlike clear, also forgets the collected paths; slpFinal keeps its content until the next
// FinalProps.
void tXJOps::reset() {
  clear();
  slp->Clear();
  Fprops.clear();
}

// ---- TXjSON -------------------------------------------------------------------

TXjSON::TXjSON() = default;
TXjSON::~TXjSON() = default;

// One ops per class, made on first request and owned by the store.
tXJOps* TXjSON::GetOps(rtl::TClass aClass) {
  auto& slot = fOpsClasses[aClass];
  if (!slot) slot = std::make_unique<tXJOps>(aClass);
  return slot.get();
}

// One ops per object pointer, made on first request and owned by the store.
tXJOps* TXjSON::GetOps(rtl::TObject* aObject) {
  auto& slot = FOpsObjects[aObject];
  if (!slot) slot = std::make_unique<tXJOps>(aObject);
  return slot.get();
}

// A fresh ops owned by the caller and not cached.
std::unique_ptr<tXJOps> TXjSON::GetOps() { return std::make_unique<tXJOps>(); }

std::string xjToJson(rtl::TObject* AObject, bool ANoClassType) {
  if (!AObject || !GlobalXjSON) {
    Logger()->error("xjToJson", AObject ? "no object store" : "no object");
    return {};
  }
  // The cached per-object ops keeps NoClassType as set by this call and gains or updates an item
  // on each call.
  tXJOps* ops = GlobalXjSON->GetOps(AObject);
  ops->setNoClassType(ANoClassType);
  std::shared_ptr<tXJItem> item = ops->json(AObject, "");
  return item ? item->json() : std::string();
}

bool xjFromJson(const std::string& AJson, rtl::TObject* AObject, bool ANoClassType) {
  try {
    // Each load uses a fresh ops, even without a store, so loads add no items to the cached ops.
    std::unique_ptr<tXJOps> ops = GlobalXjSON ? GlobalXjSON->GetOps() : std::make_unique<tXJOps>();
    ops->setNoClassType(ANoClassType);
    ops->setaObject(AObject);
    return !ops->LoadFromJson(AObject, AJson).empty();
  } catch (const std::exception& e) {
    Logger()->error("xjFromJson", e.what());
    return false;
  }
}

// Repeated calls keep the first store and settings; the settings start with logging off.
void InitXJsonModule() {
  static std::unique_ptr<TXjSON> store;
  static std::unique_ptr<tXJGlobalSettings> settings;
  if (!store) {
    store = std::make_unique<TXjSON>();
    GlobalXjSON = store.get();
  }
  if (!settings) {
    settings = std::make_unique<tXJGlobalSettings>();
    settings->setlog(false);
    XJGlobalSettings = settings.get();
  }
}

// Publishes KeepList, UseMeta and the read-only PropList.
RTL_DESCRIBE(tXJOps, "x.json") {
  c.Published()
      .Property("KeepList", &tXJOps::KeepList, &tXJOps::setKeepList)
      .Property("UseMeta", &tXJOps::UseMeta, &tXJOps::setUseMeta)
      .Property("PropList", &tXJOps::PropList);
}

RTL_DESCRIBE(TXjSON, "x.json") {}

}  // namespace wisp
