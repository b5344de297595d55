/*
 * Runs a background thread that, while enabled, samples the TW-marked properties of registered
 * objects and keeps their text as lines, both per object and in one combined list. AddObject
 * records each class's TW property names once per class name in Fclasses and appends an entry to
 * Fobjects. RunPass copies the object list under lock_, then takes the lock again for each object
 * in turn. Log messages raised while the lock is held are collected as TReport values and written
 * only after it is released. An object whose read throws is unregistered after the pass, and its
 * combined lines go with it. Between cycles the thread calls onUpdate through Synchronize and
 * sleeps in Pause, which Stop and Setkill can cut short through pauseCv_.
 */
#include "client/liblogtest.Watch.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "client/liblogtest.h"
#include "rtl/Convert.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "rtl/ValueVisitor.h"

namespace wisp {

// Enabled and interval are writable through the description; nilcount, working and LastUpdate are
// read-only.
RTL_DESCRIBE(TWatch, "liblogtest") {
  c.Published()
      .Property("Enabled", &TWatch::Enabled, &TWatch::SetEnabled)
      .Property("interval", &TWatch::interval, &TWatch::Setinterval)
      .Property("nilcount", &TWatch::nilcount)
      .Property("working", &TWatch::working)
      .Property("LastUpdate", &TWatch::LastUpdate);
}

namespace {

// Library exceptions carry their text in Message; any other std::exception falls back to what().
std::string MessageOf(const std::exception& e) {
  if (auto* re = dynamic_cast<const rtl::Exception*>(&e)) return re->Message();
  return e.what();
}

// Sets the line name=value of a list: replaces the value of an existing
// line (name compared ignoring case), else appends. Returns the line's index.
int SetLine(rtl::TStringList& list, const std::string& name, const std::string& value) {
  // For name "Count" and value "3" the line is "Count=3"; a later call with "4" overwrites that
  // same index instead of adding a line.
  const std::string line = name + "=" + value;
  const int i = list.IndexOfName(name);
  if (i < 0) return list.Add(line);
  list.Put(i, line);
  return i;
}

}  // namespace

// Created suspended. The exclusion list starts with one class name, so objects of that class are
// never registered.
TWatch::TWatch()
    : rtl::TThread(true),
      fallvalues(std::make_unique<rtl::TStringList>()),
      Fex(std::make_unique<rtl::TStringList>()) {
  Fex->Add("tIPCHecker");
  ClassLogger(this)->Send("Watches created", xNormal);
}

// Stop ends the loop and joins the thread, if it was ever started, before the member lists are
// destroyed.
TWatch::~TWatch() { Stop(); }

void TWatch::SetEnabled(bool Value) {
  ClassLogger(this)->Send("Watches", Value, xNormal);
  // The call is logged before this check, so it is logged even when the value does not change.
  if (Value == FEnabled.load()) return;
  FEnabled.store(Value);
  // Only enabling starts the thread, and only once. Disabling just clears the flag, which Execute
  // tests at the top of each cycle.
  if (Value && !Started()) Start();
}

void TWatch::Setkill(bool v) {
  Fkill.store(v);
  // Clearing kill wakes nothing. Setting it notifies under pauseLock_, so a Pause either sees
  // Fkill before it waits or is woken.
  if (!v) return;
  std::lock_guard guard(pauseLock_);
  pauseCv_.notify_all();
}

void TWatch::Stop() {
  Terminate();
  // WaitFor is skipped for a thread that was never started.
  if (Started()) WaitFor();
}

void TWatch::TerminatedSet() {
  // Wake the pause under its lock so that the wake-up cannot be missed.
  std::lock_guard guard(pauseLock_);
  pauseCv_.notify_all();
}

rtl::TNotifyEvent TWatch::onUpdate() const {
  // The handler is copied under lock_ so the thread can call its copy while another thread
  // replaces it.
  std::lock_guard guard(lock_);
  return FonUpdate;
}

void TWatch::SetonUpdate(rtl::TNotifyEvent v) {
  std::lock_guard guard(lock_);
  FonUpdate = v;
}

// ---- Registering ----

bool TWatch::ExcludedLocked(const std::string& className) const {
  return Fex->IndexOf(className) >= 0;
}

TWatch::TEntry* TWatch::FindLocked(rtl::TObject* aobject) {
  auto it = std::find_if(Fobjects.begin(), Fobjects.end(),
                         [aobject](const TEntry& e) { return e.object == aobject; });
  // The pointer refers into the std::list node and stays usable only while lock_ is held and the
  // entry is not erased.
  return it == Fobjects.end() ? nullptr : &*it;
}

void TWatch::AddObject(rtl::TObject* aobject) {
  try {
    // A null object becomes an exception so that it is logged like any other failure; nothing
    // reaches the caller.
    if (!aobject) throw rtl::Exception("nil object");
    std::lock_guard guard(lock_);
    // Excluded classes are not recorded in Fclasses either.
    if (ExcludedLocked(aobject->ClassName())) return;
    // AddClass locks lock_ again; this works because lock_ is a recursive_mutex.
    AddClass(aobject);
    // Registering an object twice adds no second entry. Each entry gets its own empty line list.
    if (!FindLocked(aobject)) Fobjects.push_back({aobject, std::make_unique<rtl::TStringList>()});
  } catch (const std::exception& e) {
    ClassLogger(this)->error("twatch.addobject exception", MessageOf(e), xError);
  }
}

void TWatch::AddClass(rtl::TObject* aobject) {
  if (!aobject) return;
  std::lock_guard guard(lock_);
  const std::string& name = aobject->ClassName();
  // The first object seen with a class name fixes that name's property list; later objects reuse
  // it, even if their actual type has other properties.
  if (Fclasses.count(name)) return;
  std::vector<std::string> props;
  for (const rtl::TPropertyInfo* p : aobject->ClassType()->GetProperties())
    if (p->HasAttribute<TW>()) props.push_back(p->Name());
  // A class without TW properties gets an empty list, and SampleObject then skips its objects.
  Fclasses.emplace(name, std::move(props));
}

bool TWatch::RemoveLocked(rtl::TObject* aobject) {
  auto it = std::find_if(Fobjects.begin(), Fobjects.end(),
                         [aobject](const TEntry& e) { return e.object == aobject; });
  if (it == Fobjects.end()) return false;
  // Erasing the entry also frees its per-object lines through the unique_ptr. The loop below walks
  // the combined list downward so that deleting a line does not shift the indexes still to be
  // visited.
  Fobjects.erase(it);
  // Its lines would keep pointing at an object that may be gone next.
  for (int i = fallvalues->Count() - 1; i >= 0; --i)
    if (fallvalues->Objects(i) == aobject) fallvalues->Delete(i);
  return true;
}

bool TWatch::RemoveObject(rtl::TObject* aobject) {
  std::lock_guard guard(lock_);
  return RemoveLocked(aobject);
}

void TWatch::clear(bool adisable) {
  const auto start = std::chrono::steady_clock::now();
  // With the default of 4000, clear polls for up to about four seconds before it proceeds.
  const auto limit = std::chrono::milliseconds(fclearwaitlimit.load());
  while (fworking.load()) {
    if (std::chrono::steady_clock::now() - start >= limit) {
      // Giving up is not fatal: the lock below still waits for the object currently being sampled,
      // and the rest of that pass is skipped because FindLocked no longer finds the cleared
      // objects.
      ClassLogger(this)->error("twatch.clear had to stop waiting", xError);
      break;
    }
    // The pass may be waiting for the main thread; serve it while we wait.
    if (rtl::IsMainThread()) rtl::CheckSynchronize(5);
    else rtl::Sleep(5);
  }
  // Disabling first makes the loop end after its current cycle rather than sample again.
  if (adisable) SetEnabled(false);
  std::lock_guard guard(lock_);
  // Only values and registrations are dropped; Fclasses and fcounts keep their contents.
  fallvalues->Clear();
  Fobjects.clear();
}

// ---- Names and values ----

std::string TWatch::GetObjName(rtl::TObject* aobject) {
  std::vector<TReport> reports;
  std::string name;
  {
    std::lock_guard guard(lock_);
    name = ObjNameLocked(aobject, reports);
  }
  // Reports gathered under the lock are logged only after it has been released.
  Report(reports);
  return name;
}

std::string TWatch::ObjNameLocked(rtl::TObject* aobject, std::vector<TReport>& reports) {
  if (!aobject) return std::string();
  try {
    // The "name" property counts only when it is a string and not empty; otherwise the numbered
    // class name is used.
    if (const rtl::TPropertyInfo* p = aobject->ClassType()->GetProperty("name")) {
      const rtl::TValue v = p->GetValue(aobject);
      if (v.TypeInfo() && v.TypeInfo()->IsString()) {
        std::string s = v.AsString();
        if (!s.empty()) return s;
      }
    }
  } catch (const std::exception& e) {
    // A getter that throws is reported, and the object falls back to its class name.
    reports.push_back({"Watches get name", MessageOf(e), true});
  }
  const std::string& cls = aobject->ClassName();
  // The counter is keyed by the lower-cased class name and is reset at the start of each pass.
  // Three unnamed TFoo objects give n = 1, 2, 3 and the names TFoo, TFoo1, TFoo2. Every call
  // advances the counter, GetObjName included, so asking twice for the same object in one pass
  // yields two different names.
  const std::int32_t n = ++fcounts[rtl::LowerCase(cls)];
  return n == 1 ? cls : cls + rtl::IntToStr(n - 1);
}

namespace {
// The watch text of a non-empty value: strings as they are, string lists line by line,
// other objects by class name, integers, enumeration names and floats in the
// process's number format; other kinds in their plain text form.
class TWatchText final : public rtl::TValueVisitor {
 public:
  // value_ is a reference used only by VisitOther, so the value must outlive the visitor, as it
  // does inside Valstr.
  explicit TWatchText(const rtl::TValue& v) : value_(v) {}
  std::string text;

  void VisitString(std::string s, const rtl::TStringTypeInfo&) override { text = std::move(s); }
  void VisitObject(rtl::TObject* obj, const rtl::TClassInfo&) override {
    // A list with the lines "a" and "b" yields "a", a line break, "b" and another line break,
    // because each line is followed by the list's own LineBreak.
    if (auto* list = dynamic_cast<rtl::TStrings*>(obj))
      for (int i = 0; i < list->Count(); ++i) text += (*list)[i] + list->LineBreak();
    else text = "<" + obj->ClassName() + ">";
  }
  void VisitInteger(std::int64_t v, const rtl::TOrdinalTypeInfo&) override { text = rtl::IntToStr(v); }
  void VisitEnumeration(std::int64_t ordinal, const rtl::TEnumTypeInfo& type) override {
    text = type.GetEnumName(ordinal);
  }
  void VisitFloat(double v, const rtl::TFloatTypeInfo&) override { text = rtl::FloatToStr(v); }
  // Kinds without a rule of their own (sets, chars, records, variants)
  // still show their value rather than nothing.
  void VisitOther() override { text = value_.ToString(); }

 private:
  const rtl::TValue& value_;
};
}  // namespace

std::string TWatch::Valstr(const rtl::TValue& v, const std::string& typename_) {
  TWatchText visitor(v);
  // An empty value (none, a nil reference, an empty array) has empty text.
  if (!v.IsEmpty()) rtl::VisitValue(v, visitor);
  std::string s = std::move(visitor.text);
  if (!typename_.empty()) {
    // A float typed as a date-time is shown as a time of day only, replacing the plain float text.
    if (typename_.find("tdatetime") != std::string::npos && v.Kind() == rtl::TTypeKind::tkFloat)
      s = rtl::TimeToStr(rtl::TDateTime(v.AsExtended()));
    // "(blank)" is substituted only when a type name was given; with an empty typename, an empty
    // value stays "".
    if (s.empty()) s = "(blank)";
  }
  return s;
}

bool TWatch::SetVal(rtl::TObject* aobject, const std::string& aprop, const rtl::TValue& aval) {
  try {
    if (!aobject) throw rtl::Exception("nil object");
    const rtl::TPropertyInfo* p = aobject->ClassType()->GetProperty(aprop);
    if (!p) throw rtl::Exception("Property " + aprop + " not found");
    // The write is made under lock_ so it cannot interleave with the sampling thread's read of the
    // same object; the property lookup before it needs no lock.
    std::lock_guard guard(lock_);
    p->SetValue(aobject, aval);
    return true;
  } catch (const std::exception&) {
    // Every failure returns false, including an exception from the object's own setter, but only
    // the property name is logged, not the exception text.
    ClassLogger(this)->error("Cannot set val for " + aprop, xError);
    return false;
  }
}

bool TWatch::ResetVal(rtl::TObject* aobject, const std::string& aprop) {
  using rtl::TTypeKind;
  try {
    if (!aobject) throw rtl::Exception("nil object");
    const rtl::TPropertyInfo* p = aobject->ClassType()->GetProperty(aprop);
    if (!p) throw rtl::Exception("Property " + aprop + " not found");
    const rtl::TTypeInfo* type = p->PropertyType();
    switch (type->Kind()) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkInt64:
      case TTypeKind::tkFloat:
      case TTypeKind::tkString:
        // Only these four kinds are reset, and through SetVal, which logs its own failures. Any
        // other kind returns false without a log entry; the catch below covers a null object or an
        // unknown property.
        return SetVal(aobject, aprop, rtl::TValue::Default(type));
      default:
        return false;
    }
  } catch (const std::exception&) {
    ClassLogger(this)->error("Cannot reset val for " + aprop, xError);
    return false;
  }
}

// ---- Sampling ----

void TWatch::Execute() {
  // The loop ends when watches are disabled, the thread is terminated or kill is set.
  while (FEnabled.load() && !Terminated()) {
    if (Fkill.load()) break;
    bool any;
    {
      std::lock_guard guard(lock_);
      // Only emptiness is checked here; RunPass takes the lock again for each object.
      any = !Fobjects.empty();
    }
    if (any) RunPass();
    // onUpdate runs after each cycle even when nothing is registered. An exception from the
    // handler is logged, and the loop continues.
    if (rtl::TNotifyEvent update = onUpdate()) {
      try {
        rtl::TThread::Synchronize([this, update] { update(this); });
      } catch (const std::exception& e) {
        ClassLogger(this)->error("twatch.onupdate", MessageOf(e), xError);
      }
    }
    if (Terminated()) break;
    // An interval of 0 skips the pause, so cycles run back to back.
    if (const std::int32_t ms = finterval.load(); ms != 0) Pause(ms);
  }
}

void TWatch::Pause(std::int32_t ms) {
  std::unique_lock guard(pauseLock_);
  // The predicate is checked before waiting and on every wake-up, so a Terminate or kill that came
  // just before is not slept through, and spurious wake-ups go back to waiting.
  pauseCv_.wait_for(guard, std::chrono::milliseconds(ms),
                    [this] { return Terminated() || Fkill.load(); });
}

void TWatch::RunPass() {
  // fworking stays true for the whole pass; clear polls it.
  fworking.store(true);
  std::vector<rtl::TObject*> pass;
  {
    std::lock_guard guard(lock_);
    // Numbering of unnamed objects restarts with each pass.
    fcounts.clear();
    // The pass works on a copy, so objects registered meanwhile are first sampled in the next
    // pass.
    for (const TEntry& e : Fobjects) pass.push_back(e.object);
  }
  std::vector<rtl::TObject*> removals;
  for (rtl::TObject* object : pass) {
    std::vector<TReport> reports;
    {
      // One object at a time, so that the main thread is never held up for
      // a whole pass; an object unregistered meanwhile is skipped.
      std::lock_guard guard(lock_);
      if (TEntry* entry = FindLocked(object)) {
        // Failing objects are only collected here and are removed once every object has been
        // sampled.
        if (!SampleObject(*entry, reports)) removals.push_back(object);
      }
    }
    Report(reports);
  }
  if (!removals.empty()) {
    ClassLogger(this)->Send("Removals", static_cast<std::int32_t>(removals.size()), xNormal);
    {
      std::lock_guard guard(lock_);
      // An object that another thread already removed makes RemoveLocked return false, which does
      // no harm.
      for (rtl::TObject* object : removals) RemoveLocked(object);
    }
    ClassLogger(this)->Send("Done Removals", xNormal);
  }
  // LastUpdate is advanced after every pass, even a pass that sampled nothing.
  flastupdate.store(rtl::Now());
  fworking.store(false);
}

bool TWatch::SampleObject(TEntry& entry, std::vector<TReport>& reports) {
  rtl::TObject* object = entry.object;
  if (!object) {
    // A null entry is counted in fnilcount and kept registered.
    ++fnilcount;
    return true;
  }
  try {
    const std::string name = ObjNameLocked(object, reports);
    // An object with no name is kept registered, but it is not sampled.
    if (name.empty()) return true;
    auto cls = Fclasses.find(object->ClassName());
    // A class that was never recorded, or has no TW properties, is kept registered with nothing
    // sampled.
    if (cls == Fclasses.end() || cls->second.empty()) return true;
    rtl::TClass type = object->ClassType();
    for (const std::string& prop : cls->second) {
      const rtl::TPropertyInfo* p = type->GetProperty(prop);
      // A recorded property that is missing from the object's actual type throws, which removes
      // the object.
      if (!p) throw rtl::Exception("Property " + prop + " not found");
      const rtl::TValue value = p->GetValue(object);
      // The lower-cased qualified type name lets Valstr's "tdatetime" test match regardless of
      // letter case.
      const std::string s = Valstr(value, rtl::LowerCase(p->PropertyType()->QualifiedName()));
      SetLine(*entry.lines, prop, s);
      // The combined key is the name and the property, e.g. "TFoo1.Caption=Hi". Because unnamed
      // objects are numbered in pass order, an object's key can change when objects ahead of it
      // come or go.
      const int i = SetLine(*fallvalues, name + "." + prop, s);
      // Tagging the line with its object lets RemoveLocked delete it when the object is
      // unregistered.
      fallvalues->PutObject(i, rtl::TObjectRef(object, nullptr));
    }
    return true;
  } catch (const std::exception& e) {
    // Any exception, whether from naming, lookup or a getter, marks the object for removal. Lines
    // written before the throw remain until RemoveLocked deletes them.
    reports.push_back({"twatche.execute", MessageOf(e), true});
    return false;
  }
}

void TWatch::Report(const std::vector<TReport>& reports) {
  // Every report is logged as an error; isError is not consulted.
  for (const TReport& r : reports) ClassLogger(this)->error(r.text, r.detail, xError);
}

// ---- Snapshots ----

std::vector<std::string> TWatch::allvalues() const {
  std::lock_guard guard(lock_);
  // Each snapshot is a copy taken under lock_, so callers get a consistent view that later passes
  // do not change.
  return fallvalues->ToVector();
}

std::vector<std::pair<std::string, rtl::TObject*>> TWatch::allvaluesWithObjects() const {
  std::lock_guard guard(lock_);
  std::vector<std::pair<std::string, rtl::TObject*>> out;
  for (int i = 0; i < fallvalues->Count(); ++i)
    out.emplace_back((*fallvalues)[i], fallvalues->Objects(i));
  return out;
}

std::vector<rtl::TObject*> TWatch::objects() const {
  std::lock_guard guard(lock_);
  std::vector<rtl::TObject*> out;
  for (const TEntry& e : Fobjects) out.push_back(e.object);
  return out;
}

std::vector<std::string> TWatch::ObjectValues(rtl::TObject* aobject) const {
  std::lock_guard guard(lock_);
  for (const TEntry& e : Fobjects)
    if (e.object == aobject) return e.lines->ToVector();
  return {};
}

std::vector<std::string> TWatch::classes(const std::string& className) const {
  std::lock_guard guard(lock_);
  auto it = Fclasses.find(className);
  // The result is a copy of the recorded list, not a view into Fclasses.
  return it == Fclasses.end() ? std::vector<std::string>() : it->second;
}

bool TWatch::HasClass(const std::string& className) const {
  std::lock_guard guard(lock_);
  return Fclasses.count(className) != 0;
}

// The key must already be lower-case, because naming stores counts under LowerCase: use
// counts("tfoo"), not counts("TFoo").
std::int32_t TWatch::counts(const std::string& lowerClassName) const {
  std::lock_guard guard(lock_);
  auto it = fcounts.find(lowerClassName);
  return it == fcounts.end() ? 0 : it->second;
}

}  // namespace wisp
