#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QtTestApp.h"
#include "app/Fernhollow.Startup.h"
#include "cloudlogging/x.CloudLogging.Defaults.h"
#include "app/uMF.h"
#include "rtl/Exception.h"
#include "rtl/Thread.h"
#include "rtl/UIServices.h"

namespace wisp {
namespace {

// What a helper thread saw on the main thread. Shared, so that a check still
// queued after a failed test writes nowhere dangerous.
struct TSeen {
  std::mutex lock;
  std::condition_variable changed;
  bool answered = false;
  bool result = false;
  std::string messageBox;
  bool windowOpen = false;
};

// From a helper thread: runs `check` on the main thread again and again until
// it returns true or the deadline passes.
bool PollOnMainThread(const std::shared_ptr<TSeen>& seen, bool (*check)(TSeen&)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard guard(seen->lock);
      seen->answered = false;
    }
    rtl::TThread::Queue([seen, check] {
      const bool result = check(*seen);
      std::lock_guard guard(seen->lock);
      seen->result = result;
      seen->answered = true;
      seen->changed.notify_all();
    });
    std::unique_lock guard(seen->lock);
    if (seen->changed.wait_until(guard, deadline, [&] { return seen->answered; }) && seen->result) return true;
    guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool CloseMessageBox(TSeen& seen) {
  QString text;
  if (!test::AcceptMessageBox(text)) return false;
  seen.messageBox = text.toStdString();
  return true;
}

bool WindowOpen(TSeen& seen) {
  seen.windowOpen = MF && MF->isVisible() && MF->windowTitle() == "Test";
  return seen.windowOpen;
}

class StartupTest : public testing::Test {
 protected:
  void SetUp() override { test::UseOffscreenWithoutDisplay(); }
  int Run(const TLogClientInit& init) { return RunFernhollow(test::TestArgc(), test::TestArgv(), init); }
};

TEST_F(StartupTest, TerminateFromABackgroundThreadEndsTheRunNormally) {
  std::string host, service;
  int port = 0;
  auto seen = std::make_shared<TSeen>();
  bool opened = false;
  std::thread broker([&] {
    opened = PollOnMainThread(seen, WindowOpen);
    rtl::ApplicationTerminate();  // as the broker's "quit" does, from its own thread
  });
  const int rc = Run([&](const std::string& h, const std::string& s, int p) {
    host = h;
    service = s;
    port = p;
  });
  broker.join();

  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(opened);
  // The default broker: the test main points WISP_BROKER at a free port.
  EXPECT_EQ(host, DefaultBrokerAddress().Host);
  EXPECT_EQ(service, "test");
  EXPECT_EQ(port, DefaultBrokerAddress().Port);
  EXPECT_EQ(MF, nullptr);
  // The run put the headless services back.
  EXPECT_NE(rtl::HeadlessUIServices(), nullptr);
}

TEST(FernhollowBroker, TheCommandLineNamesTheBrokerElseTheDefault) {
  const TBrokerAddress fallback = DefaultBrokerAddress();
  const struct {
    std::vector<std::string> Args;
    std::string Host;
    int Port;
    bool Error;
  } cases[] = {
      {{"fernhollow"}, fallback.Host, fallback.Port, false},
      {{"fernhollow", "--broker", "127.0.0.5:7410"}, "127.0.0.5", 7410, false},
      {{"fernhollow", "-platform", "offscreen", "--broker=[::1]:9"}, "::1", 9, false},
      {{"fernhollow", "--broker", "nowhere"}, fallback.Host, fallback.Port, true},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    std::vector<std::string> args = c.Args;
    for (std::string& a : args) argv.push_back(a.data());
    const TBrokerChoice choice = BrokerFromArguments(int(argv.size()), argv.data());
    EXPECT_EQ(choice.Host, c.Host) << c.Args.back();
    EXPECT_EQ(choice.Port, c.Port) << c.Args.back();
    EXPECT_EQ(!choice.Error.empty(), c.Error) << c.Args.back();
  }
}

TEST_F(StartupTest, FailingInitShowsTheMessageAndTheWindowStillOpens) {
  auto seen = std::make_shared<TSeen>();
  bool boxShown = false, opened = false;
  bool initDone = false;
  std::thread helper([&] {
    boxShown = PollOnMainThread(seen, CloseMessageBox);
    opened = PollOnMainThread(seen, WindowOpen);
    rtl::ApplicationTerminate();
  });
  const int rc = Run([&](const std::string&, const std::string&, int) {
    throw rtl::Exception("Connection refused");
    initDone = true;
  });
  helper.join();

  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(seen->messageBox, "Wisp init failed Connection refused");
  EXPECT_FALSE(initDone);
  EXPECT_TRUE(opened);
}

TEST_F(StartupTest, TerminateRequestedDuringInitIsNotLost) {
  // The broker may say "quit" before the window exists, here while the init
  // failure box runs its own event loop, which must not swallow the request.
  auto seen = std::make_shared<TSeen>();
  std::atomic<bool> returned{false}, endedByItself{false}, boxShown{false};
  std::thread helper([&] {
    boxShown = PollOnMainThread(seen, CloseMessageBox);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    endedByItself = returned.load();
    if (!endedByItself) rtl::ApplicationTerminate();  // unblock the failed run
  });
  const int rc = Run([](const std::string&, const std::string&, int) {
    std::thread broker([] { rtl::ApplicationTerminate(); });
    broker.join();
    throw rtl::Exception("Connection refused");
  });
  returned = true;
  helper.join();

  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(boxShown);
  EXPECT_TRUE(endedByItself);
  EXPECT_EQ(MF, nullptr);
}

}  // namespace
}  // namespace wisp
