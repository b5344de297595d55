// The client's own watch values and its answer to live-watch requests.

#include "client/liblogtest.Watch.h"
#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.h"
#include "rtl/Convert.h"
#include "rtl/Format.h"
#include "rtl/MessageManager.h"

namespace wisp {

void tlogtest::W(const std::string& aname, const std::string& aval) {
  std::lock_guard guard(lock_);
  const std::string line = aname + "=" + aval;
  const int i = fwatches->IndexOfName(aname);
  if (i < 0) fwatches->Add(line);
  else fwatches->Put(i, line);
}

void tlogtest::W(const std::string& aname, bool aval) { W(aname, rtl::BoolToStr(aval, true)); }

void tlogtest::W(const std::string& aname, std::int32_t aval) { W(aname, rtl::IntToStr(aval)); }

void tlogtest::W(const std::string& aname, double aval) { W(aname, rtl::FloatToStr(aval)); }

void tlogtest::SetEnableWatches(bool v) {
  FEnableWatches = v;
  auto& bus = rtl::TMessageManager::DefaultManager();
  if (v && !subscribed_) {
    watchSubscription_ = bus.SubscribeToMessage(
        typeid(TgoLiveWatchesMessage),
        [this](rtl::TObject* sender, const rtl::TMessageBase& m) { HandleLiveWatches(sender, m); });
    subscribed_ = true;
  } else if (!v && subscribed_) {
    bus.Unsubscribe(watchSubscription_);
    subscribed_ = false;
  }
}

void tlogtest::HandleLiveWatches(rtl::TObject* /*sender*/, const rtl::TMessageBase& M) {
  if (!Enabled() || !Watcher || !Watcher->Started()) return;
  // The bus hands messages on as const; a live-watch request is made to be
  // filled by its subscribers.
  auto* request =
      const_cast<TgoLiveWatchesMessage*>(dynamic_cast<const TgoLiveWatchesMessage*>(&M));
  if (!request) throw rtl::Exception("Assertion failure (liblogtest, line 1510)");
  if (tWatchEvent handler = onWatches()) {
    rtl::TStringList* wl = fwatches.get();
    handler(wl);
  }
  // A snapshot: the sampling thread goes on while the request is filled.
  for (const std::string& line : Watcher->allvalues()) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) request->Add(line, std::string(), TgoWatchAlign::Left);
    else request->Add(line.substr(0, eq), line.substr(eq + 1), TgoWatchAlign::Left);
  }
}

}  // namespace wisp
