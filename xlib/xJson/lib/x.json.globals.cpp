/*
 * Keeps the settings object's four switches and the store-wide XJStoreSettings in step. Each
 * setter writes both the field and the matching store-wide value, so later saves and loads see the
 * change. The constructor copies the store-wide values in, routing log through setlog so the
 * engine's named logs follow it. The RTL_DESCRIBE block publishes the four switches through their
 * getter and setter pairs.
 */
#include "xlib/xJson/lib/x.json.globals.h"

#include "xlib/xJson/lib/x.json.h"
#include "rtl/LogServices.h"

namespace wisp {

tXJGlobalSettings* XJGlobalSettings = nullptr;

tXJGlobalSettings::tXJGlobalSettings() {
  setlog(XJStoreSettings.log);
  FlogonlyExcluded = XJStoreSettings.logonlyExcluded;
  FlogEvents = XJStoreSettings.logEvents;
  FExComps = XJStoreSettings.ExComps;
}

void tXJGlobalSettings::setlog(bool Value) {
  Flog = Value;
  XJStoreSettings.log = Value;
  for (const char* name : {"xPersistence", "XJSONWriter", "XWriter", "XReader", "XJSONReader", "tXJOps"})
    rtl::NamedLog(name)->SetEnabled(Value);
  // Reports every change of log on the settings object's own class log, after the named logs have
  // been switched.
  wisp()->Send("GlobalSEttings.setlog", Value);
}

void tXJGlobalSettings::setlogonlyExcluded(bool Value) {
  FlogonlyExcluded = Value;
  XJStoreSettings.logonlyExcluded = Value;
}

void tXJGlobalSettings::setlogEvents(bool Value) {
  FlogEvents = Value;
  XJStoreSettings.logEvents = Value;
}

void tXJGlobalSettings::setExComps(bool Value) {
  FExComps = Value;
  XJStoreSettings.ExComps = Value;
}

rtl::TClassLog* tXJGlobalSettings::wisp() { return rtl::ClassLog(this); }

RTL_DESCRIBE(tXJGlobalSettings, "x.json.globals") {
  c.Published()
      .Property("log", &tXJGlobalSettings::log, &tXJGlobalSettings::setlog)
      .Property("logonlyExcluded", &tXJGlobalSettings::logonlyExcluded, &tXJGlobalSettings::setlogonlyExcluded)
      .Property("logEvents", &tXJGlobalSettings::logEvents, &tXJGlobalSettings::setlogEvents)
      .Property("ExComps", &tXJGlobalSettings::ExComps, &tXJGlobalSettings::setExComps);
}

}  // namespace wisp
