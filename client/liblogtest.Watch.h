#pragma once

// The live-watch thread.
//
// STAND-IN: only what the log client's start-up needs (created suspended,
// the message statistics slot, registering an object). Sampling comes with
// the live-watch work.

#include <memory>

#include "client/liblogtest.Msg.h"
#include "rtl/Object.h"
#include "rtl/StringList.h"
#include "rtl/Thread.h"

namespace wisp {

class TWatch : public rtl::TThread {
 public:
  // Created suspended: sampling starts once watches are enabled.
  TWatch();
  ~TWatch() override;

  // Registers an object for sampling (no-op in the stand-in).
  void AddObject(rtl::TObject* aobject);

  // The message statistics of the process; owned by the watcher.
  TMsgWatch* msgwatch() const { return fmsgwatch.get(); }
  void Setmsgwatch(std::unique_ptr<TMsgWatch> v) { fmsgwatch = std::move(v); }

  // Every sampled value as "object.property=value".
  rtl::TStringList* allvalues() const { return fallvalues.get(); }

 protected:
  void Execute() override;

 private:
  std::unique_ptr<rtl::TStringList> fallvalues;
  std::unique_ptr<TMsgWatch> fmsgwatch;
};

}  // namespace wisp
