#pragma once

// The live-watch thread: samples the TW-marked properties of registered
// objects at a fixed interval and keeps them as "object.property=value"
// lines, which the log client hands to the broker on request.
//
// The sampling thread reads a registered object's properties while holding
// the watcher's lock, and RemoveObject, clear, SetVal and the value queries
// take the same lock: once RemoveObject returns, the thread no longer reads
// the object, so it may be destroyed. Properties of watched objects must not
// wait for the thread that calls RemoveObject.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/liblogtest.Msg.h"
#include "rtl/DateTime.h"
#include "rtl/Event.h"
#include "rtl/Object.h"
#include "rtl/StringList.h"
#include "rtl/Thread.h"
#include "rtl/Value.h"

namespace wisp {

class TWatch : public rtl::TThread, public rtl::TObject {
  RTL_CLASS(TWatch, rtl::TObject)

 public:
  // Created suspended: sampling starts when watches are first enabled.
  TWatch();
  ~TWatch() override;

  // Starts the thread the first time it is enabled; a thread whose loop has
  // ended is never started again. Disabling ends the loop after the cycle.
  bool Enabled() const { return FEnabled.load(); }
  void SetEnabled(bool Value);
  // Pause after each cycle, in milliseconds.
  std::int32_t interval() const { return finterval.load(); }
  void Setinterval(std::int32_t v) { finterval.store(v); }

  // Registers an object (its class's TW properties first); objects of a
  // class listed in ex are ignored. Failures are logged, never raised.
  void AddObject(rtl::TObject* aobject);
  // Records the TW properties of the object's class, once per class name.
  void AddClass(rtl::TObject* aobject);
  // Unregisters the object and drops its lines; true when it was registered.
  bool RemoveObject(rtl::TObject* aobject);
  // Waits for a running pass (pumping the main thread's queue; gives up after
  // ClearWaitLimit), optionally disables, then forgets every object and value.
  void clear(bool adisable);
  // The display name of an object in the current pass: its "name" property,
  // else its class name numbered per pass (TFoo, TFoo1, TFoo2, ...).
  std::string GetObjName(rtl::TObject* aobject);
  // The text of one sampled value; typename is the lower-case qualified type
  // name of the property (date-times read as the time of day, "" as "(blank)").
  static std::string Valstr(const rtl::TValue& v, const std::string& typename_);
  // Writes a property through the type description; false (and logged) on failure.
  bool SetVal(rtl::TObject* aobject, const std::string& aprop, const rtl::TValue& aval);
  // Writes 0 to a numeric property or "" to a short string; false for other kinds.
  bool ResetVal(rtl::TObject* aobject, const std::string& aprop);

  // Stops the sampling loop and waits for the thread (module shutdown).
  void Stop();

  // ---- Snapshots of the sampled state (taken under the lock) ----
  // Every sampled value as "name.property=value", in first-sampled order.
  std::vector<std::string> allvalues() const;
  // The same lines with the object each was sampled from.
  std::vector<std::pair<std::string, rtl::TObject*>> allvaluesWithObjects() const;
  // The registered objects in registration order.
  std::vector<rtl::TObject*> objects() const;
  // The "property=value" lines of one object; empty when not registered.
  std::vector<std::string> ObjectValues(rtl::TObject* aobject) const;
  // The TW properties recorded for a class name; empty when none.
  std::vector<std::string> classes(const std::string& className) const;
  bool HasClass(const std::string& className) const;
  // How many unnamed objects of a class (lower-case name) were named this pass.
  std::int32_t counts(const std::string& lowerClassName) const;
  std::int32_t nilcount() const { return fnilcount.load(); }

  // Class names never registered (letter case ignored); change it before
  // other threads register objects.
  rtl::TStringList* ex() const { return Fex.get(); }
  bool working() const { return fworking.load(); }
  rtl::TDateTime LastUpdate() const { return rtl::TDateTime(flastupdate.load()); }
  bool EnableTV() const { return fEnableTV; }
  void SetEnableTV(bool v) { fEnableTV = v; }
  bool CatTV() const { return fCatTV; }
  void SetCatTV(bool v) { fCatTV = v; }
  // Called on the main thread after every cycle, with the watcher as sender.
  rtl::TNotifyEvent onUpdate() const;
  void SetonUpdate(rtl::TNotifyEvent v);
  bool kill() const { return Fkill.load(); }
  void Setkill(bool v);
  // How long clear waits for a running pass, in milliseconds.
  std::int32_t ClearWaitLimit() const { return fclearwaitlimit.load(); }
  void SetClearWaitLimit(std::int32_t ms) { fclearwaitlimit.store(ms); }

  // The message statistics of the process; owned by the watcher.
  TMsgWatch* msgwatch() const { return fmsgwatch.get(); }
  void Setmsgwatch(std::unique_ptr<TMsgWatch> v) { fmsgwatch = std::move(v); }

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  struct TEntry {
    rtl::TObject* object;
    std::unique_ptr<rtl::TStringList> lines;
  };
  // A message to log once the lock is released.
  struct TReport {
    std::string text;
    std::string detail;
    bool isError;
  };

  void RunPass();
  // Samples one registered object into its lines and allvalues; false when
  // a read raised (the object is then to be removed).
  bool SampleObject(TEntry& entry, std::vector<TReport>& reports);
  std::string ObjNameLocked(rtl::TObject* aobject, std::vector<TReport>& reports);
  TEntry* FindLocked(rtl::TObject* aobject);
  bool RemoveLocked(rtl::TObject* aobject);
  bool ExcludedLocked(const std::string& className) const;
  void Report(const std::vector<TReport>& reports);
  // Sleeps up to ms, woken early by Stop or kill.
  void Pause(std::int32_t ms);

  // Guards every container below and the reads of watched objects.
  mutable std::recursive_mutex lock_;
  std::list<TEntry> Fobjects;  // stable entries: a getter may register more
  std::map<std::string, std::vector<std::string>> Fclasses;
  std::atomic<bool> FEnabled{false};
  std::atomic<std::int32_t> finterval{4000};
  std::unique_ptr<rtl::TStringList> fallvalues;
  std::atomic<double> flastupdate{0};
  std::map<std::string, std::int32_t> fcounts;
  std::atomic<std::int32_t> fnilcount{0};
  std::unique_ptr<rtl::TStringList> Fex;
  std::atomic<bool> fworking{false};
  bool fEnableTV = false;
  bool fCatTV = false;
  rtl::TNotifyEvent FonUpdate;
  std::unique_ptr<TMsgWatch> fmsgwatch;
  std::atomic<bool> Fkill{false};
  std::atomic<std::int32_t> fclearwaitlimit{4000};

  std::mutex pauseLock_;
  std::condition_variable pauseCv_;
};

}  // namespace wisp
