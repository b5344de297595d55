#pragma once

// The object store's four store-wide switches, and the logging of the
// engine's classes switched on and off as a group.

#include "rtl/Object.h"

namespace rtl {
class TClassLog;
}

namespace wisp {

class tXJGlobalSettings : public rtl::TObject {
  RTL_CLASS(tXJGlobalSettings, rtl::TObject)

 public:
  // Applies log with the store-wide value, copies the other three.
  tXJGlobalSettings();

  bool log() const { return Flog; }
  // Also enables or disables the log clients of xPersistence, XJSONWriter,
  // XWriter, XReader, XJSONReader and tXJOps.
  void setlog(bool Value);
  bool logonlyExcluded() const { return FlogonlyExcluded; }
  void setlogonlyExcluded(bool Value);
  bool logEvents() const { return FlogEvents; }
  void setlogEvents(bool Value);
  bool ExComps() const { return FExComps; }
  void setExComps(bool Value);
  // The class logger of tXJGlobalSettings.
  rtl::TClassLog* wisp();

 private:
  bool Flog = true;
  bool FlogonlyExcluded = false;
  bool FlogEvents = false;
  bool FExComps = true;
};

// The settings object of the process, made at module start-up.
extern tXJGlobalSettings* XJGlobalSettings;

}  // namespace wisp
