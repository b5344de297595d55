#pragma once

// How code below the log client logs: per-class loggers behind an interface.
// The log client installs its own at module start-up; until then, and in
// programs without it, a headless one records every message.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtl/Value.h"
#include "rtl/Variant.h"

namespace rtl {

class TObject;
class TStrings;

// Level of a client message (the log client's own scale; it maps it onto the
// wire's). Registered under the log client's unit, where it belongs.
enum class TLevel : std::uint8_t { xNormal = 0, xError = 1, xWarn = 2, xinfo = 3 };
RTL_ENUM(TLevel, "liblogtest", xNormal, xError, xWarn, xinfo)
inline constexpr TLevel xNormal = TLevel::xNormal;
inline constexpr TLevel xError = TLevel::xError;
inline constexpr TLevel xWarn = TLevel::xWarn;
inline constexpr TLevel xinfo = TLevel::xinfo;

// One class's logger: what lower layers call. A switched-off logger does
// nothing; no call raises.
class TClassLog {
 public:
  virtual ~TClassLog() = default;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual void Send(const Variant& v, TLevel aLevel = xNormal) = 0;
  // v with a dump of aobject.
  virtual void Send(const Variant& v, TObject* aobject, TLevel aLevel = xNormal) = 0;
  virtual void Send(const std::string& s, const Variant& v, TLevel aLevel = xNormal) = 0;
  virtual void Send(const std::string& s, const TStrings* v) = 0;
  virtual void error(const Variant& v, TLevel aLevel = xError) = 0;
  virtual void error(const std::string& s, const Variant& v, TLevel aLevel = xError) = 0;
};

// Where loggers come from. Loggers live as long as their services.
class TLogServices {
 public:
  virtual ~TLogServices() = default;
  // The logger of the class (or name) `name`, made on first use.
  virtual TClassLog* Logger(const std::string& name) = 0;
  // The process-wide logger; null while there is none.
  virtual TClassLog* Master() = 0;
};

// One message a headless logger was given.
struct TLogEntry {
  std::string Logger;  // the logger's name
  TLevel Level = xNormal;
  std::string Title;   // the text before the value ("" for Send(v))
  std::string Value;   // the value's text; a string list's lines
  std::string Object;  // the class of an object sent with it
  bool operator==(const TLogEntry&) const = default;
};

// The headless services: loggers that record what they are given while
// enabled (all are at first); thread-safe.
class THeadlessLogServices : public TLogServices {
 public:
  TClassLog* Logger(const std::string& name) override;
  // The logger "MASTER".
  TClassLog* Master() override;

  std::vector<TLogEntry> Entries() const;
  // Forgets the entries; loggers become enabled again.
  void Reset();

 private:
  class TRecordingLog;
  void Record(TLogEntry entry);

  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<TRecordingLog>> loggers_;
  std::vector<TLogEntry> entries_;
};

// The services in use (never null).
std::shared_ptr<TLogServices> LogServices();
// Installs other services; null puts back a fresh headless one. Returns the previous.
std::shared_ptr<TLogServices> SetLogServices(std::shared_ptr<TLogServices> services);
// The headless services when they are the ones in use, else null.
std::shared_ptr<THeadlessLogServices> HeadlessLogServices();

// Shortcuts to the services in use: the logger of obj's class ("nil" for
// none), the logger of a name, the process-wide logger (may be null).
TClassLog* ClassLog(const TObject* obj);
TClassLog* NamedLog(const std::string& name);
TClassLog* MasterLog();

}  // namespace rtl
