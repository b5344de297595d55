/*
 * Checks the Qt-backed UI services installed by TQtPlatformScope: screens, calls from worker
 * threads, message boxes, exceptions in queued methods, debug logging, and restoring the previous
 * services. Each test gets its own QApplication and opens a scope inside it. Cross-thread requests
 * are served only while PumpUntil runs the event loop on the test thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "QtTestApp.h"
#include "app/Fernhollow.QtServices.h"
#include "rtl/Exception.h"
#include "rtl/Thread.h"
#include "rtl/UIServices.h"

namespace wisp {
namespace {

using test::PumpUntil;

class QtServicesTest : public test::QtAppTest {};

TEST_F(QtServicesTest, ScreensHaveOnePrimaryWithRealGeometry) {
  TQtPlatformScope platform;
  const std::vector<rtl::TDisplay> displays = rtl::ScreenDisplays();
  ASSERT_FALSE(displays.empty());
  int primaries = 0;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const rtl::TDisplay& d = displays[i];
    // Adding each bool counts the primaries for the single-primary check below.
    primaries += d.Primary;
    EXPECT_EQ(d.Index, static_cast<int>(i));
    EXPECT_GT(d.Bounds.Width(), 0);
    EXPECT_GT(d.Bounds.Height(), 0);
    EXPECT_LE(d.Workarea.Width(), d.Bounds.Width());
    EXPECT_GT(d.Scale, 0);
  }
  EXPECT_EQ(primaries, 1);
}

TEST_F(QtServicesTest, ScreensAskedFromAnotherThreadAreAnsweredByTheEventLoop) {
  TQtPlatformScope platform;
  std::vector<rtl::TDisplay> fromThread;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    fromThread = rtl::ScreenDisplays();
    done = true;
  });
  // Only the Qt event loop runs here: the wake-up must bring the request in.
  const bool answered = PumpUntil([&] { return done.load(); });
  // The worker is joined only after pumping, since its call is answered by this thread's event
  // loop.
  worker.join();
  ASSERT_TRUE(answered);
  ASSERT_EQ(fromThread.size(), rtl::ScreenDisplays().size());
  EXPECT_EQ(fromThread[0].Bounds.Width(), rtl::ScreenDisplays()[0].Bounds.Width());
}

TEST_F(QtServicesTest, MessageFromAnotherThreadIsShownOnTheMainThreadWithoutBlockingIt) {
  TQtPlatformScope platform;
  std::thread worker([] { rtl::ShowMessage("This should never happen"); });
  worker.join();  // returns without anyone answering the box

  // The worker queued the box, and it opens only once PumpUntil runs the event loop.
  test::TMessageBoxCloser closer;
  EXPECT_TRUE(PumpUntil([&] { return !closer.Shown.isEmpty(); }));
  EXPECT_EQ(closer.Shown, QStringList{"This should never happen"});
}

TEST_F(QtServicesTest, ExceptionFromAQueuedMethodIsShownAndTheLoopGoesOn) {
  TQtPlatformScope platform;
  std::atomic<bool> laterRan{false};
  std::thread worker([&] {
    rtl::TThread::Queue([] { throw rtl::Exception("Invalid pointer operation"); });
    // This is queued after the throwing call, so laterRan shows the loop carried on past the
    // exception.
    rtl::TThread::Queue([&] { laterRan = true; });
  });
  worker.join();

  test::TMessageBoxCloser closer;
  EXPECT_TRUE(PumpUntil([&] { return !closer.Shown.isEmpty() && laterRan; }));
  EXPECT_EQ(closer.Shown, QStringList{"Invalid pointer operation"});
}

// This is global because a QtMessageHandler is a plain function pointer and cannot capture the
// test's list.
QStringList* capturedDebug = nullptr;
void CaptureDebug(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (capturedDebug && type == QtDebugMsg) capturedDebug->append(text);
}

TEST_F(QtServicesTest, DebugLogGoesToQtsDebugStream) {
  TQtPlatformScope platform;
  QStringList lines;
  capturedDebug = &lines;
  const QtMessageHandler previous = qInstallMessageHandler(CaptureDebug);
  rtl::DebugLog("Watches created");
  // The handler is put back at once so later debug output does not reach the local list.
  qInstallMessageHandler(previous);
  capturedDebug = nullptr;
  EXPECT_EQ(lines, QStringList{"Watches created"});
}

TEST_F(QtServicesTest, ScopeRestoresTheServicesItReplaced) {
  const std::shared_ptr<rtl::TUIServices> before = rtl::UIServices();
  {
    TQtPlatformScope platform;
    EXPECT_EQ(rtl::UIServices().get(), &platform.Services());
  }
  // Compares pointers: the very same services object must come back, not an equal one.
  EXPECT_EQ(rtl::UIServices(), before);
}

}  // namespace
}  // namespace wisp
