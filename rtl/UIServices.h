#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rtl {

struct TRectF {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
};

// One display of the screen service.
struct TDisplay {
  int Index = 0;
  bool Primary = false;
  TRectF Bounds;     // in device-independent units
  TRectF Workarea;
  float Scale = 1;   // device pixels per unit
};

// What library code asks of the GUI. The application installs its own
// implementation; until then a headless one records every request.
class TUIServices {
 public:
  virtual ~TUIServices() = default;
  // A modal message to the user.
  virtual void ShowMessage(const std::string& text) = 0;
  // One line for the debug log.
  virtual void DebugLog(const std::string& line) = 0;
  // Asks the application to end its message loop; callable from any thread.
  virtual void Terminate() = 0;
  virtual std::vector<TDisplay> Displays() = 0;
};

// The headless services: record what was asked; thread-safe.
class THeadlessUIServices : public TUIServices {
 public:
  THeadlessUIServices();
  void ShowMessage(const std::string& text) override;
  void DebugLog(const std::string& line) override;
  void Terminate() override;
  std::vector<TDisplay> Displays() override;

  std::vector<std::string> Messages() const;
  std::vector<std::string> DebugLines() const;
  int TerminateRequests() const;
  // Default: one primary display of 1920 x 1080 at scale 1.
  void SetDisplays(std::vector<TDisplay> displays);
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_, debugLines_;
  int terminateRequests_ = 0;
  std::vector<TDisplay> displays_;
};

// The services in use (never null).
std::shared_ptr<TUIServices> UIServices();
// Installs other services; null puts back a fresh headless one. Returns the previous.
std::shared_ptr<TUIServices> SetUIServices(std::shared_ptr<TUIServices> services);
// The headless services when they are the ones in use, else null.
std::shared_ptr<THeadlessUIServices> HeadlessUIServices();

// Shortcuts to the services in use.
void ShowMessage(const std::string& text);
void DebugLog(const std::string& line);
void ApplicationTerminate();
std::vector<TDisplay> ScreenDisplays();

}  // namespace rtl
