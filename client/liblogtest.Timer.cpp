// The client's stopwatch and its application exception handler.

#include "client/liblogtest.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"

namespace wisp {

// Stores the start time in DefaultTimer, which EndTimer measures from; a second StartTimer
// overwrites the first without logging the lap.
void tlogtest::StartTimer(const std::string& aName) {
  DefaultTimer = rtl::Now();
  Send("Timer Started [" + aName + "]", xNormal);
}

void tlogtest::EndTimer(const std::string& aname) {
  const rtl::TDateTime now = rtl::Now();
  // The same span since StartTimer is measured three times, once in each unit, and each figure is
  // formatted to two decimals.
  const auto ms = static_cast<double>(rtl::MilliSecondsBetween(now, DefaultTimer));
  const auto s = static_cast<double>(rtl::SecondsBetween(now, DefaultTimer));
  const auto m = static_cast<double>(rtl::MinutesBetween(now, DefaultTimer));
  Send("TIMER ENDED [" + aname + "] ms: " + rtl::Format("%.2f", ms) +
           " s: " + rtl::Format("%.2f", s) + " m: " + rtl::Format("%.2f", m),
       xNormal);
}

void tlogtest::EH(rtl::TObject* sender, const std::exception& E) {
  // When the client is disabled nothing is logged and the master's handler is not called either.
  if (!Enabled()) return;
  std::string text = E.what();
  // Library exceptions contribute their Message in place of what().
  if (auto* re = dynamic_cast<const rtl::Exception*>(&E)) text = re->Message();
  if (sender) text += "(" + sender->ClassName() + ")";
  Send("UNHANDLED EXCEPTION " + text, xNormal);
  // After logging locally, the exception is passed on to the master logger's onEH handler, when
  // there is a master and it has one set.
  if (MasterLogger) {
    if (tEHEvent handler = MasterLogger->onEH()) handler(sender, E);
  }
}

}  // namespace wisp
