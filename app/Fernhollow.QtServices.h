#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "rtl/UIServices.h"

namespace wisp {

// The platform's UI services done with Qt. Requests from other threads are
// handed to the main thread through the main-thread queue and carried out
// there; nothing here blocks a background thread on the user.
class TQtUIServices : public rtl::TUIServices {
 public:
  // A modal message box on the main thread; queued from other threads. With
  // no Qt application the text goes to the debug stream instead.
  void ShowMessage(const std::string& text) override;
  // One line on Qt's debug stream (stderr unless a handler is installed).
  void DebugLog(const std::string& line) override;
  // Ends the event loop, on the main thread, from any thread. A request
  // made before the loop runs is remembered (TerminateRequested).
  void Terminate() override;
  // Every Qt screen: primary flag, geometry and work area in logical units,
  // device pixel ratio. Asked on the main thread.
  std::vector<rtl::TDisplay> Displays() override;

  bool TerminateRequested() const { return FTerminateRequested.load(); }

 private:
  std::atomic<bool> FTerminateRequested{false};
};

// Installs the Qt services and the main-thread wake-up (which runs
// CheckSynchronize from the Qt event loop) for its lifetime; restores what
// was there before. Create it on the main thread once the Qt application
// exists, and end it before the application goes.
class TQtPlatformScope {
 public:
  TQtPlatformScope();
  ~TQtPlatformScope();
  TQtPlatformScope(const TQtPlatformScope&) = delete;
  TQtPlatformScope& operator=(const TQtPlatformScope&) = delete;

  TQtUIServices& Services() { return *FServices; }

 private:
  struct TWaker;
  std::shared_ptr<TQtUIServices> FServices;
  std::shared_ptr<rtl::TUIServices> FPrevious;
  std::shared_ptr<TWaker> FWaker;
};

}  // namespace wisp
