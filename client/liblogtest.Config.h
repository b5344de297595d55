#pragma once

// The log client's configuration: the master switch and one entry per owner
// class, which switches that class's logging and keeps its latest errors.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/liblogtest.Msg.h"
#include "rtl/DateTime.h"
#include "rtl/Generics.h"
#include "rtl/Event.h"
#include "rtl/Object.h"

namespace wisp {

class tlogtest;
class tLogCFG;

// A threshold that lets every level pass.
inline constexpr std::int32_t NoMinLevel = -1;

// The configuration entry of one owner class.
class tLogClassCFG : public rtl::TObject {
  RTL_CLASS(tLogClassCFG, rtl::TObject)

 public:
  tLogClassCFG();
  ~tLogClassCFG() override;

  bool enable() const { return Fenable.load(std::memory_order_relaxed); }
  void Setenable(bool v) { Fenable.store(v, std::memory_order_relaxed); }
  const std::string& OwnerClass() const { return fOwnerClass; }
  void SetOwnerClass(std::string v) { fOwnerClass = std::move(v); }
  std::string OwnerClassLC() const;
  bool AutoCreated() const { return FAutoCreated; }
  void SetAutoCreated(bool v) { FAutoCreated = v; }
  rtl::TDateTime LastReset() const;
  void SetLastReset(rtl::TDateTime v);
  std::int32_t MaxErrors() const { return FMaxErrors.load(std::memory_order_relaxed); }
  void SetMaxErrors(std::int32_t v) { FMaxErrors.store(v, std::memory_order_relaxed); }
  std::int32_t MaxMessages() const { return FMaxMessages; }
  void SetMaxMessages(std::int32_t v) { FMaxMessages = v; }
  tlogtest* Logger() const { return FLogger.load(std::memory_order_acquire); }
  // The lowest wire level the class sends, NoMinLevel when it has none of
  // its own (the configuration's default then applies). In the file it is a
  // level name, empty for none.
  std::int32_t MinLevelValue() const { return FMinLevel.load(std::memory_order_relaxed); }
  void SetMinLevelValue(std::int32_t v) { FMinLevel.store(v, std::memory_order_relaxed); }
  std::string MinLevel() const;
  void SetMinLevel(const std::string& v);

  std::int64_t MsgCount() const;
  std::int64_t ErrorCOunt() const;

  // The kept errors, oldest first. Read them while no thread is logging for
  // this class; ErrorsSnapshot serves readers that cannot be sure of that.
  const std::vector<std::unique_ptr<tLogMsg>>& Errors() const { return FErrors; }
  const std::vector<std::unique_ptr<tLogMsg>>& Messages() const { return FMessages; }
  struct KeptError {
    std::string Msg;
    std::vector<std::uint8_t> MsgData;
    rtl::TDateTime TimeStamp;
    TgoLogLevel Level;
    std::string ownerclass;
  };
  std::vector<KeptError> ErrorsSnapshot() const;

  // Empties the kept errors and stamps LastReset.
  void reset();

  rtl::TObject* DataObject = nullptr;  // not owned; free for the host
  rtl::TObject* UIObject = nullptr;    // not owned; free for the host

 private:
  friend class tLogCFG;
  friend class tlogtest;
  void SetLogger(tlogtest* v) { FLogger.store(v, std::memory_order_release); }
  // Keeps one error, dropping the oldest beyond MaxErrors.
  void Keep(std::unique_ptr<tLogMsg> m);

  std::atomic<bool> Fenable{true};
  std::string fOwnerClass;
  bool FAutoCreated = true;
  std::string FOwnerClassLC;
  std::vector<std::unique_ptr<tLogMsg>> FMessages;
  rtl::TDateTime FLastReset;
  std::atomic<std::int32_t> FMaxErrors{0};
  std::int32_t FMaxMessages = 0;
  std::vector<std::unique_ptr<tLogMsg>> FErrors;
  std::atomic<tlogtest*> FLogger{nullptr};
  mutable std::mutex lock_;  // guards FErrors, FMessages and FLastReset
  std::atomic<std::int32_t> FMinLevel{NoMinLevel};
};

// The process-wide configuration of the log client.
class tLogCFG : public rtl::TObject {
  RTL_CLASS(tLogCFG, rtl::TObject)

 public:
  tLogCFG();
  ~tLogCFG() override;

  // Reads the file fn into this configuration: true when it was read. A
  // missing file, or one that yields no text, changes nothing; a file that
  // cannot be applied keeps what was applied before the failure. Holds no
  // lock while reading, so the reader may log.
  bool Load();
  // Writes the configuration with every live entry to fn; false when it
  // could not be written.
  bool Save();

  // The entry for an owner class (exact name), created when missing.
  tLogClassCFG* GetClass(const std::string& aClass);
  tLogClassCFG* AddClass(const std::string& aClass) { return GetClass(aClass); }

  // Clears the error count and stamps LastReset.
  void REset();

  // Keeps an error message of a class that has an entry. Called after every
  // message the cloud logger sent, on the sending thread.
  void HandleMessage(const std::string& AService, const std::string& AMsg, std::int32_t ALevel,
                     std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData,
                     const std::string& ALogClass, const std::vector<std::uint8_t>& AMsgData);

  std::string server() const;
  std::string profile() const;
  bool WatchesEnabled() const;
  std::int32_t port() const { return 0; }
  void Setport(std::int32_t) {}

  bool Enabled() const { return FEnabled.load(std::memory_order_relaxed); }
  // Also sets the module's LoggingSuppressed to the opposite.
  void SetEnabled(bool v);
  bool loaded() const { return Floaded; }
  bool KeepErrors() const { return FKeepErrors.load(std::memory_order_relaxed); }
  void SetKeepErrors(bool v) { FKeepErrors.store(v, std::memory_order_relaxed); }
  std::int32_t MaxErrors() const { return FMaxErrors.load(std::memory_order_relaxed); }
  void SetMaxErrors(std::int32_t v) { FMaxErrors.store(v, std::memory_order_relaxed); }
  rtl::TDateTime LastError() const;
  void SetLastError(rtl::TDateTime v);
  std::int32_t ErrorCount() const { return FErrorCount.load(std::memory_order_relaxed); }
  void SetErrorCount(std::int32_t v) { FErrorCount.store(v, std::memory_order_relaxed); }
  rtl::TDateTime LastReset() const;
  void SetLastReset(rtl::TDateTime v);
  // The threshold of classes whose entry has none (NoMinLevel: every level).
  std::int32_t MinLevelValue() const { return FMinLevel.load(std::memory_order_relaxed); }
  void SetMinLevelValue(std::int32_t v) { FMinLevel.store(v, std::memory_order_relaxed); }
  std::string MinLevel() const;
  void SetMinLevel(const std::string& v);
  // The threshold that holds for an entry: its own, else the default.
  std::int32_t EffectiveMinLevel(const tLogClassCFG& entry) const {
    const std::int32_t own = entry.MinLevelValue();
    return own != NoMinLevel ? own : MinLevelValue();
  }

  // The live entries, by name.
  std::vector<tLogClassCFG*> Entries() const;
  // A change for the entries whose names match a pattern ('*' and '?'),
  // applied to entries made later as well. Rules hold until the next Load.
  struct TClassRule {
    std::string Pattern;
    int Enable = -1;                   // -1 leaves the switch alone, else 0 or 1
    std::int32_t MinLevel = NoMinLevel;
    bool SetsMinLevel = false;
  };
  // Applies the rule to the entries that match now and keeps it for those
  // made later; returns the entries it changed.
  std::vector<tLogClassCFG*> ApplyRule(const TClassRule& rule);

  // The entries as they stand in the file (the list owns none of them).
  // Setting another list hands it to the configuration.
  rtl::TObjectList<tLogClassCFG>* classes() const { return Fclasses.get(); }
  void Setclasses(rtl::TObjectList<tLogClassCFG>* v);

  std::string folder;  // directory of the configuration file
  std::string fn;      // full file name

  tlogtest* Master() const { return FMaster.load(std::memory_order_acquire); }
  void SetMaster(tlogtest* v) { FMaster.store(v, std::memory_order_release); }

  rtl::TNotifyEvent onAfterSend;  // stored for the host; not raised

 private:
  // Takes over every entry of classes the configuration does not own yet.
  void AdoptClasses();

  std::unique_ptr<rtl::TObjectList<tLogClassCFG>> Fclasses;
  std::atomic<bool> FEnabled{true};
  bool Floaded = false;
  std::atomic<tlogtest*> FMaster{nullptr};
  std::atomic<bool> FKeepErrors{true};
  std::atomic<std::int32_t> FMaxErrors{5};
  rtl::TDateTime FLastError;
  std::atomic<std::int32_t> FErrorCount{0};
  rtl::TDateTime FLastReset;
  std::atomic<std::int32_t> FMinLevel{NoMinLevel};
  // The live entries by exact owner-class name.
  std::map<std::string, tLogClassCFG*> dic;
  std::vector<TClassRule> rules_;
  // Every entry ever made or read, kept until the configuration goes: a
  // logger may point at an entry that a later Load took out of dic.
  std::vector<std::unique_ptr<tLogClassCFG>> Fentries;
  mutable std::mutex lock_;  // guards dic, Fentries, rules_, FLastError and FLastReset
};

}  // namespace wisp
