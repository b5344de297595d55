/*
 * Routes message boxes, debug logging, termination requests and display queries through one
 * process-wide service slot typed with a headless implementation, which records each call instead
 * of acting on it. The free functions at the end fetch the current service on every call, so one
 * installed with SetUIServices affects later calls. The headless class guards all its state with
 * one mutex.
 */
#include "rtl/UIServices.h"

#include "rtl/ServiceSlot.h"

namespace rtl {
namespace {

// One primary display of 1920 by 1080 at the origin, work area equal to bounds; the constructor
// and Reset share it so both start alike.
std::vector<TDisplay> DefaultDisplays() {
  TDisplay d;
  d.Primary = true;
  d.Bounds = {0, 0, 1920, 1080};
  d.Workarea = d.Bounds;
  return {d};
}

// A function-local static, built on first use, so its creation does not depend on static
// initialization order across files.
TServiceSlot<TUIServices, THeadlessUIServices>& Slot() {
  static TServiceSlot<TUIServices, THeadlessUIServices> slot;
  return slot;
}

}  // namespace

THeadlessUIServices::THeadlessUIServices() : displays_(DefaultDisplays()) {}

void THeadlessUIServices::ShowMessage(const std::string& text) {
  std::lock_guard lock(mutex_);
  messages_.push_back(text);
}

void THeadlessUIServices::DebugLog(const std::string& line) {
  std::lock_guard lock(mutex_);
  debugLines_.push_back(line);
}

void THeadlessUIServices::Terminate() {
  std::lock_guard lock(mutex_);
  ++terminateRequests_;
}

std::vector<TDisplay> THeadlessUIServices::Displays() {
  std::lock_guard lock(mutex_);
  return displays_;
}

std::vector<std::string> THeadlessUIServices::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> THeadlessUIServices::DebugLines() const {
  std::lock_guard lock(mutex_);
  return debugLines_;
}

int THeadlessUIServices::TerminateRequests() const {
  std::lock_guard lock(mutex_);
  return terminateRequests_;
}

void THeadlessUIServices::SetDisplays(std::vector<TDisplay> displays) {
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
}

// Clears everything and restores the default display under one lock, so readers never see a
// half-reset state.
void THeadlessUIServices::Reset() {
  std::lock_guard lock(mutex_);
  messages_.clear();
  debugLines_.clear();
  terminateRequests_ = 0;
  displays_ = DefaultDisplays();
}

std::shared_ptr<TUIServices> UIServices() { return Slot().Get(); }

std::shared_ptr<TUIServices> SetUIServices(std::shared_ptr<TUIServices> services) {
  return Slot().Set(std::move(services));
}

std::shared_ptr<THeadlessUIServices> HeadlessUIServices() { return Slot().Headless(); }

void ShowMessage(const std::string& text) { UIServices()->ShowMessage(text); }
void DebugLog(const std::string& line) { UIServices()->DebugLog(line); }
void ApplicationTerminate() { UIServices()->Terminate(); }
std::vector<TDisplay> ScreenDisplays() { return UIServices()->Displays(); }

}  // namespace rtl
