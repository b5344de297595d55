/*
 * Publishes the fields of kept messages and of the message statistics, and keeps those statistics.
 * msg stamps the first and latest message times under the lock and raises the atomic count; each
 * time accessor reads or writes under that same lock.
 */
#include "client/liblogtest.Msg.h"

#include "rtl/Locked.h"
#include "client/liblogtest.h"

namespace wisp {

// These properties let the reader and writer store each kept error in the configuration file.
RTL_DESCRIBE(tLogMsg, "liblogtest") {
  c.Published()
      .Property("Msg", &tLogMsg::Msg, &tLogMsg::SetMsg)
      .Property("MsgData", &tLogMsg::MsgData, &tLogMsg::SetMsgData)
      .Property("TimeStamp", &tLogMsg::TimeStamp, &tLogMsg::SetTimeStamp)
      .Property("Level", &tLogMsg::Level, &tLogMsg::SetLevel)
      .Property("ownerclass", &tLogMsg::ownerclass, &tLogMsg::Setownerclass);
}

RTL_DESCRIBE(TMsgWatch, "liblogtest") {
  // The times are watched too: the watcher shows date-times as the time of day.
  c.Published()
      .Property("connected", &TMsgWatch::connected, &TMsgWatch::Setconnected)
      .With(TW())
      .Property("FirstMsg", &TMsgWatch::FirstMsg)
      .With(TW())
      .Property("LastMsg", &TMsgWatch::LastMsg)
      .With(TW())
      .Property("count", &TMsgWatch::count)
      .With(TW());
}

// Only the first call sets FFirstMsg; every call moves FLastMsg. The count is raised outside the
// lock because it is atomic, so a reader may briefly see the new time before the new count.
void TMsgWatch::msg() {
  const rtl::TDateTime now = rtl::Now();
  {
    std::lock_guard guard(lock_);
    if (!donefirst) {
      FFirstMsg = now;
      donefirst = true;
    }
    FLastMsg = now;
  }
  fcount.fetch_add(1, std::memory_order_relaxed);
}

rtl::TDateTime TMsgWatch::connected() const { return rtl::ReadLocked(lock_, Fconnected); }

void TMsgWatch::Setconnected(rtl::TDateTime v) { rtl::WriteLocked(lock_, Fconnected, v); }

rtl::TDateTime TMsgWatch::FirstMsg() const { return rtl::ReadLocked(lock_, FFirstMsg); }

rtl::TDateTime TMsgWatch::LastMsg() const { return rtl::ReadLocked(lock_, FLastMsg); }

}  // namespace wisp
