/*
 * Publishes the fields of the log configuration and of its per-class entries for the file reader
 * and writer, and implements both classes. tLogCFG owns every entry in Fentries, finds the live
 * ones by exact owner-class name in dic, and copies them into the classes list only around Load
 * and Save. Rules from ApplyRule are kept and applied again to entries GetClass makes later.
 * HandleMessage finds an entry under the configuration's lock and hands the error to that entry's
 * Keep, which trims the kept errors under the entry's own lock.
 */
#include "client/liblogtest.Config.h"

#include <algorithm>
#include <utility>

#include "rtl/Locked.h"
#include "client/liblogtest.ClassControl.h"
#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.h"
#include "jsonfiles/libXJson.h"
#include "rtl/Files.h"
#include "rtl/SysInfo.h"
#include "rtl/Text.h"

namespace wisp {

// Properties listed with only a getter have no setter for the reader to call.
RTL_DESCRIBE(tLogClassCFG, "liblogtest") {
  c.Published()
      .Property("enable", &tLogClassCFG::enable, &tLogClassCFG::Setenable)
      .Property("OwnerClass", &tLogClassCFG::OwnerClass, &tLogClassCFG::SetOwnerClass)
      .Property("OwnerClassLC", &tLogClassCFG::OwnerClassLC)
      .Property("AutoCreated", &tLogClassCFG::AutoCreated)
      .Property("MsgCount", &tLogClassCFG::MsgCount)
      .Property("ErrorCOunt", &tLogClassCFG::ErrorCOunt)
      .Property("LastReset", &tLogClassCFG::LastReset, &tLogClassCFG::SetLastReset)
      .Property("MaxErrors", &tLogClassCFG::MaxErrors, &tLogClassCFG::SetMaxErrors)
      .Property("MaxMessages", &tLogClassCFG::MaxMessages, &tLogClassCFG::SetMaxMessages)
      // After the members above, so that files without it read as before.
      .Property("MinLevel", &tLogClassCFG::MinLevel, &tLogClassCFG::SetMinLevel);
}

// server, profile and WatchesEnabled are worked out from the master logger or the cloud logger at
// each read, and loaded reflects the last Load.
RTL_DESCRIBE(tLogCFG, "liblogtest") {
  c.Published()
      .Property("server", &tLogCFG::server)
      .Property("profile", &tLogCFG::profile)
      .Property("Enabled", &tLogCFG::Enabled, &tLogCFG::SetEnabled)
      .Property("WatchesEnabled", &tLogCFG::WatchesEnabled)
      .Property("port", &tLogCFG::port, &tLogCFG::Setport)
      .Property("classes", &tLogCFG::classes, &tLogCFG::Setclasses)
      .Property("loaded", &tLogCFG::loaded)
      .Property("KeepErrors", &tLogCFG::KeepErrors, &tLogCFG::SetKeepErrors)
      .Property("MaxErrors", &tLogCFG::MaxErrors, &tLogCFG::SetMaxErrors)
      .Property("LastError", &tLogCFG::LastError, &tLogCFG::SetLastError)
      .Property("ErrorCount", &tLogCFG::ErrorCount, &tLogCFG::SetErrorCount)
      .Property("LastReset", &tLogCFG::LastReset, &tLogCFG::SetLastReset)
      .Property("MinLevel", &tLogCFG::MinLevel, &tLogCFG::SetMinLevel);
}

namespace {

// A level name that is not one leaves the threshold as it was.
void SetLevelByName(std::atomic<std::int32_t>& slot, const std::string& name) {
  if (const auto level = ParseMinLevel(name)) slot.store(*level, std::memory_order_relaxed);
}

void ApplyTo(const tLogCFG::TClassRule& rule, tLogClassCFG& entry) {
  // Enable -1 means no change; any other value switches the entry on when nonzero and off when
  // zero.
  if (rule.Enable >= 0) entry.Setenable(rule.Enable != 0);
  // MinLevel is applied only with SetsMinLevel, so a rule can also set NoMinLevel to fall back to
  // the configuration's default.
  if (rule.SetsMinLevel) entry.SetMinLevelValue(rule.MinLevel);
}

}  // namespace

// ---- tLogClassCFG ----

tLogClassCFG::tLogClassCFG() { reset(); }

tLogClassCFG::~tLogClassCFG() = default;

// Computed from fOwnerClass at each call, so it follows SetOwnerClass.
std::string tLogClassCFG::OwnerClassLC() const { return rtl::LowerCase(fOwnerClass); }

std::string tLogClassCFG::MinLevel() const { return MinLevelName(MinLevelValue()); }

void tLogClassCFG::SetMinLevel(const std::string& v) { SetLevelByName(FMinLevel, v); }

rtl::TDateTime tLogClassCFG::LastReset() const { return rtl::ReadLocked(lock_, FLastReset); }

void tLogClassCFG::SetLastReset(rtl::TDateTime v) { rtl::WriteLocked(lock_, FLastReset, v); }

std::int64_t tLogClassCFG::MsgCount() const {
  std::lock_guard guard(lock_);
  return static_cast<std::int64_t>(FMessages.size());
}

// Taken under the lock because Keep and reset change FErrors from logging threads.
std::int64_t tLogClassCFG::ErrorCOunt() const {
  std::lock_guard guard(lock_);
  return static_cast<std::int64_t>(FErrors.size());
}

// Copies the fields of each kept message under the lock, so the caller holds no pointer into
// FErrors that a later Keep or reset could free.
std::vector<tLogClassCFG::KeptError> tLogClassCFG::ErrorsSnapshot() const {
  std::lock_guard guard(lock_);
  std::vector<KeptError> out;
  out.reserve(FErrors.size());
  for (const auto& m : FErrors)
    out.push_back({m->Msg(), m->MsgData(), m->TimeStamp(), m->Level(), m->ownerclass()});
  return out;
}

// The kept errors are swapped into a local, so they are destroyed after the lock is released. The
// constructor calls this too, which sets the first LastReset.
void tLogClassCFG::reset() {
  std::vector<std::unique_ptr<tLogMsg>> dropped;
  {
    std::lock_guard guard(lock_);
    dropped.swap(FErrors);
    FLastReset = rtl::Now();
  }
}

// dropped is declared before the guard, so the last message taken out is destroyed after the lock
// is released. With MaxErrors 5 and five kept, one is erased and the new one makes five again.
// With the limit lowered to 2 and five kept, four go and the new one makes two.
void tLogClassCFG::Keep(std::unique_ptr<tLogMsg> m) {
  std::unique_ptr<tLogMsg> dropped;
  std::lock_guard guard(lock_);
  const auto limit = static_cast<std::size_t>(MaxErrors());
  // Trimming to the limit (rather than dropping just one) also copes with a
  // limit that was lowered after errors had been kept.
  while (!FErrors.empty() && FErrors.size() >= limit) {
    dropped = std::move(FErrors.front());
    FErrors.erase(FErrors.begin());
  }
  FErrors.push_back(std::move(m));
}

// ---- tLogCFG ----

tLogCFG::tLogCFG() : Fclasses(std::make_unique<rtl::TObjectList<tLogClassCFG>>(false)) {
  folder = rtl::JoinPath(rtl::ExecutableFolder(), "wisp", '/');
  try {
    rtl::ForceDirectories(folder);
  } catch (const std::exception&) {
    // A read-only install still logs; only saving the file would fail.
  }
  fn = rtl::JoinPath(folder, "wisp.json", '/');
  // A fresh configuration starts with a zero error count and a reset time.
  REset();
}

tLogCFG::~tLogCFG() = default;

void tLogCFG::Setclasses(rtl::TObjectList<tLogClassCFG>* v) {
  // Without this check, reset would delete the very list being set.
  if (v == Fclasses.get()) return;
  Fclasses.reset(v);
  AdoptClasses();
}

void tLogCFG::AdoptClasses() {
  std::lock_guard guard(lock_);
  for (tLogClassCFG* e : *Fclasses) {
    if (!e) continue;
    // A linear search over the owned entries, so an entry that is already owned is never wrapped
    // twice.
    const bool owned = std::any_of(Fentries.begin(), Fentries.end(), [e](const auto& p) { return p.get() == e; });
    if (!owned) Fentries.emplace_back(e);
  }
}

std::string tLogCFG::MinLevel() const { return MinLevelName(MinLevelValue()); }

void tLogCFG::SetMinLevel(const std::string& v) { SetLevelByName(FMinLevel, v); }

// The pointers come in name order because dic is an ordered map. They stay valid because Fentries
// keeps every entry until the configuration is destroyed.
std::vector<tLogClassCFG*> tLogCFG::Entries() const {
  std::lock_guard guard(lock_);
  std::vector<tLogClassCFG*> out;
  out.reserve(dic.size());
  for (const auto& [name, e] : dic) out.push_back(e);
  return out;
}

std::vector<tLogClassCFG*> tLogCFG::ApplyRule(const TClassRule& rule) {
  std::lock_guard guard(lock_);
  std::vector<tLogClassCFG*> changed;
  for (const auto& [name, e] : dic) {
    if (!MatchesClassPattern(rule.Pattern, name)) continue;
    ApplyTo(rule, *e);
    changed.push_back(e);
  }
  // The rule is kept even when nothing matched now, so GetClass applies it to entries made later.
  // Rules pile up in order until Load clears them.
  rules_.push_back(rule);
  return changed;
}

bool tLogCFG::Load() {
  // Cleared first, so loaded stays false on every failing path.
  Floaded = false;
  if (!rtl::FileExists(fn)) return false;
  // The reader refills classes; should the file yield no text, or fail
  // before it read any entry (a truncated file does not parse), the list
  // gets its entries back and still matches the entries in use.
  const std::vector<tLogClassCFG*> before = Fclasses->List();
  // Emptied so that the reader's entries do not mix with the current ones; before keeps their
  // pointers for restore.
  Fclasses->Clear();
  auto restore = [&] {
    if (Fclasses->Count() == 0)
      for (tLogClassCFG* e : before) Fclasses->Add(e);
  };
  std::string text;
  try {
    TJSerial reader;
    text = reader.Loadobject(this, fn, nullptr);
  } catch (const std::exception& e) {
    // AdoptClasses runs on the failing path as well as the succeeding one, so entries the reader
    // made before a failure are owned by Fentries.
    AdoptClasses();
    restore();
    ClassLogger(this)->error("Could not read " + fn, rtl::Variant(std::string(e.what())), xError);
    return false;
  }
  AdoptClasses();
  // Empty text counts as nothing read, so dic and the rules keep their earlier state.
  if (text.empty()) {
    restore();
    return false;
  }
  {
    std::lock_guard guard(lock_);
    // dic is rebuilt from the file's entries only. Live entries missing from the file leave dic
    // but stay in Fentries. If two entries share one owner class, the later one wins.
    dic.clear();
    rules_.clear();
    for (tLogClassCFG* e : *Fclasses) {
      // Entries read from the file count as configured, not auto-created.
      e->SetAutoCreated(false);
      dic[e->OwnerClass()] = e;
    }
  }
  Floaded = true;
  return true;
}

bool tLogCFG::Save() {
  {
    std::lock_guard guard(lock_);
    // The list is refilled from dic, so the file holds every live entry, including those GetClass
    // made since Load. The lock is held only for this step, not for the write.
    Fclasses->Clear();
    for (const auto& [name, e] : dic) Fclasses->Add(e);
  }
  try {
    // With no JSerial writer the save returns false without trying.
    return JSerial && JSerial->SaveObject(this, fn, nullptr);
  } catch (const std::exception& e) {
    ClassLogger(this)->error("Could not write " + fn, rtl::Variant(std::string(e.what())), xError);
    return false;
  }
}

tLogClassCFG* tLogCFG::GetClass(const std::string& aClass) {
  std::lock_guard guard(lock_);
  // operator[] inserts a null slot for a new name, so one lookup serves both the existing and the
  // new case.
  tLogClassCFG*& slot = dic[aClass];
  if (!slot) {
    auto fresh = std::make_unique<tLogClassCFG>();
    // A new entry takes the current MaxErrors, then every stored rule whose pattern matches, in
    // the order the rules were applied, so a later rule overrides an earlier one.
    fresh->SetMaxErrors(MaxErrors());
    fresh->SetOwnerClass(aClass);
    for (const TClassRule& rule : rules_)
      if (MatchesClassPattern(rule.Pattern, aClass)) ApplyTo(rule, *fresh);
    slot = fresh.get();
    Fentries.push_back(std::move(fresh));
  }
  return slot;
}

void tLogCFG::REset() {
  FErrorCount.store(0, std::memory_order_relaxed);
  SetLastReset(rtl::Now());
}

void tLogCFG::HandleMessage(const std::string& /*AService*/, const std::string& AMsg,
                            std::int32_t ALevel, std::int32_t /*ADataFormat*/,
                            const std::vector<std::uint8_t>& /*AData*/, const std::string& ALogClass,
                            const std::vector<std::uint8_t>& AMsgData) {
  // Only errors are kept: every other message leaves before the lock.
  if (ALevel != static_cast<std::int32_t>(TgoLogLevel::Error) || !KeepErrors()) return;
  tLogClassCFG* entry = nullptr;
  {
    std::lock_guard guard(lock_);
    // Lookup only: a class without an entry keeps nothing, and no entry is created here.
    auto it = dic.find(ALogClass);
    if (it == dic.end()) return;
    entry = it->second;
  }
  // An entry that may keep no errors keeps none (and counts none).
  if (entry->MaxErrors() <= 0) return;

  auto m = std::make_unique<tLogMsg>();
  m->Setownerclass(ALogClass);
  m->SetMsg(AMsg);
  m->SetLevel(static_cast<TgoLogLevel>(ALevel));
  m->SetMsgData(AMsgData);
  // One stamp serves both the message and LastError, so the two agree.
  const rtl::TDateTime stamp = rtl::Now();
  m->SetTimeStamp(stamp);
  // Keep takes the entry's lock after the configuration's lock has been released, so this path
  // never holds both.
  entry->Keep(std::move(m));

  // ErrorCount counts kept errors only; every early return above skips it.
  FErrorCount.fetch_add(1, std::memory_order_relaxed);
  SetLastError(stamp);
}

std::string tLogCFG::server() const {
  tlogtest* master = Master();
  // Empty when no master logger is set.
  return master ? master->LogURI() : std::string();
}

std::string tLogCFG::profile() const { return CloudLog::DefaultService(); }

bool tLogCFG::WatchesEnabled() const {
  tlogtest* master = Master();
  return master && master->EnableWatches();
}

void tLogCFG::SetEnabled(bool v) {
  FEnabled.store(v, std::memory_order_relaxed);
  LoggingSuppressed.store(!v, std::memory_order_relaxed);
}

rtl::TDateTime tLogCFG::LastError() const { return rtl::ReadLocked(lock_, FLastError); }

void tLogCFG::SetLastError(rtl::TDateTime v) { rtl::WriteLocked(lock_, FLastError, v); }

rtl::TDateTime tLogCFG::LastReset() const { return rtl::ReadLocked(lock_, FLastReset); }

void tLogCFG::SetLastReset(rtl::TDateTime v) { rtl::WriteLocked(lock_, FLastReset, v); }

}  // namespace wisp
