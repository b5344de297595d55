/*
 * Keeps the process's log services in a slot that falls back to headless services, and implements
 * those headless services: per-name recording loggers that append TLogEntry records to one shared
 * list. Every logger made by a THeadlessLogServices uses its owner's mutex for both its enabled
 * flag and the entries. The free functions look the services up on each call, so they follow
 * SetLogServices.
 */
#include "rtl/LogServices.h"

#include "rtl/Object.h"
#include "rtl/ServiceSlot.h"
#include "rtl/StringList.h"

namespace rtl {
namespace {

// Never destroyed: modules log until the very end, after static destructors.
TServiceSlot<TLogServices, THeadlessLogServices>& Slot() {
  static auto* slot = new TServiceSlot<TLogServices, THeadlessLogServices>;
  return *slot;
}

std::string TextOf(const Variant& v) {
  try {
    return VarToStr(v);
  } catch (...) {
    return std::string();  // a value without a text form: logging never raises
  }
}

}  // namespace

class THeadlessLogServices::TRecordingLog : public TClassLog {
 public:
  TRecordingLog(THeadlessLogServices& owner, std::string name)
      : owner_(owner), name_(std::move(name)) {}

  bool Enabled() const override {
    std::lock_guard lock(owner_.mutex_);
    return enabled_;
  }
  void SetEnabled(bool value) override {
    std::lock_guard lock(owner_.mutex_);
    enabled_ = value;
  }
  void Send(const Variant& v, TLevel aLevel) override { Add(aLevel, "", TextOf(v)); }
  void Send(const Variant& v, TObject* aobject, TLevel aLevel) override {
    // A null object records an empty Object field.
    Add(aLevel, "", TextOf(v), aobject ? aobject->ClassName() : std::string());
  }
  void Send(const std::string& s, const Variant& v, TLevel aLevel) override {
    Add(aLevel, s, TextOf(v));
  }
  void Send(const std::string& s, const TStrings* v) override {
    // A null string list records an empty value, at level xNormal.
    Add(xNormal, s, v ? v->Text() : std::string());
  }
  void error(const Variant& v, TLevel aLevel) override { Add(aLevel, "", TextOf(v)); }
  void error(const std::string& s, const Variant& v, TLevel aLevel) override {
    Add(aLevel, s, TextOf(v));
  }

  void Enable() { enabled_ = true; }  // under the owner's lock

 private:
  void Add(TLevel level, const std::string& title, std::string value,
           std::string object = std::string()) {
    // Enabled takes the owner's lock and releases it before Record takes it again; the mutex is
    // not recursive, so the two must not nest.
    if (!Enabled()) return;
    owner_.Record({name_, level, title, std::move(value), std::move(object)});
  }

  THeadlessLogServices& owner_;
  const std::string name_;
  bool enabled_ = true;
};

TClassLog* THeadlessLogServices::Logger(const std::string& name) {
  std::lock_guard lock(mutex_);
  // operator[] inserts an empty slot for a new name, which is filled on first use; later calls
  // return the same logger, which the map keeps alive.
  auto& slot = loggers_[name];
  if (!slot) slot = std::make_unique<TRecordingLog>(*this, name);
  return slot.get();
}

TClassLog* THeadlessLogServices::Master() { return Logger("MASTER"); }

std::vector<TLogEntry> THeadlessLogServices::Entries() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so callers can read it while others keep logging.
  return entries_;
}

void THeadlessLogServices::Reset() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  // Enable sets the flag directly because mutex_ is already held here; SetEnabled would lock it a
  // second time.
  for (auto& item : loggers_) item.second->Enable();
}

void THeadlessLogServices::Record(TLogEntry entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

std::shared_ptr<TLogServices> LogServices() { return Slot().Get(); }

std::shared_ptr<TLogServices> SetLogServices(std::shared_ptr<TLogServices> services) {
  return Slot().Set(std::move(services));
}

std::shared_ptr<THeadlessLogServices> HeadlessLogServices() { return Slot().Headless(); }

TClassLog* ClassLog(const TObject* obj) {
  return NamedLog(obj ? obj->ClassName() : std::string("nil"));
}

TClassLog* NamedLog(const std::string& name) { return LogServices()->Logger(name); }

TClassLog* MasterLog() { return LogServices()->Master(); }

}  // namespace rtl
