#pragma once

// Watched classes and helpers shared by the live-watch tests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/liblogtest.Watch.h"
#include "client/liblogtest.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/Object.h"
#include "rtl/Thread.h"
#include "rtl/Value.h"
#include "tests/client/ClientFixture.h"
#include "cloudlogging/x.CloudLogging.h"

namespace wisp::testing {

enum class TMood { mdCalm, mdBusy };
RTL_ENUM(TMood, "watchfixture", mdCalm, mdBusy)

// Watched: p, when, caption, mood; not watched: name, hidden.
class TFoo : public rtl::TObject {
  RTL_CLASS(TFoo, rtl::TObject)

 public:
  TFoo() = default;
  explicit TFoo(std::string aname, std::int32_t ap = 0) : name(std::move(aname)), p(ap) {}

  std::string name;
  std::int32_t p = 0;
  rtl::TDateTime when;
  std::string caption;
  TMood mood = TMood::mdCalm;
  std::int32_t hidden = 0;
};

// Adds a watched property of its own to the inherited ones, and some kinds
// ResetVal knows.
class TBar : public TFoo {
  RTL_CLASS(TBar, TFoo)

 public:
  std::int64_t big = 0;
  double ratio = 0;
  rtl::ShortString code;
  std::string text;
};

// Its watched property raises while `fail` is set, or waits while `hold` is.
class TFlaky : public rtl::TObject {
  RTL_CLASS(TFlaky, rtl::TObject)

 public:
  std::int32_t Value() const;

  std::atomic<bool> fail{false};
  std::atomic<bool> hold{false};
  mutable std::atomic<bool> reading{false};
};

// Its name property raises.
class TBadName : public rtl::TObject {
  RTL_CLASS(TBadName, rtl::TObject)

 public:
  std::string Name() const;
  std::int32_t v = 1;
};

// Named like the class the watcher never registers, in another letter case.
class TIpChecker : public rtl::TObject {
  RTL_CLASS(TIpChecker, rtl::TObject)

 public:
  std::int32_t v = 0;
};

// Counts onUpdate calls and remembers the thread they ran on.
class TUpdateCounter : public rtl::TObject {
 public:
  void Updated(rtl::TObject* sender) {
    lastSender = sender;
    onMainThread = rtl::IsMainThread();
    ++count;
  }
  std::atomic<int> count{0};
  rtl::TObject* lastSender = nullptr;
  bool onMainThread = false;
};

// Stops a watcher when it goes out of scope: declared after the objects a
// test registers, it ends sampling before they are destroyed.
struct TStopOnExit {
  TWatch* watch;
  ~TStopOnExit() { watch->Stop(); }
};

// The module's watcher starts once per process: a test that needs it started
// by itself skips when an earlier test of the same run started it.
#define SKIP_UNLESS_MODULE_WATCHER_FRESH()                                              \
  if (Watcher->Started())                                                               \
  GTEST_SKIP() << "the module's watcher was started by an earlier test; run alone"

// Pumps the main thread's queue until done() or about five seconds passed.
bool PumpUntil(const std::function<bool()>& done);
// Pumps the main thread's queue for ms milliseconds.
void PumpFor(int ms);

// A watcher of its own (not the module's), sampling every 5 ms, with the
// host told about every message that left.
class WatchTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    CloudLog::SetLogLevel(TgoLogLevel::Info);
    watch = std::make_unique<TWatch>();
    watch->Setinterval(5);
    watch->SetonUpdate(rtl::TNotifyEvent(&updates, &TUpdateCounter::Updated));
  }
  void TearDown() override {
    watch.reset();
    ClientTest::TearDown();
  }

  // Enables sampling and waits for n complete cycles.
  void RunCycles(int n) {
    if (!watch->Enabled()) watch->SetEnabled(true);
    const int target = updates.count + n;
    ASSERT_TRUE(PumpUntil([&] { return updates.count >= target; }));
  }

  bool Logged(const std::string& msg) const {
    for (const auto& m : sent.Messages())
      if (m == msg) return true;
    return false;
  }

  TUpdateCounter updates;
  std::unique_ptr<TWatch> watch;
};

}  // namespace wisp::testing
