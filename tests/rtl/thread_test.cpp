/*
 * Tests the thread class together with the main thread's call queue: suspended and immediate
 * starts, termination, return values, fatal exceptions, Synchronize and Queue from workers, and
 * how waiting on the main thread serves queued calls. A worker that calls Synchronize blocks until
 * the main thread pumps, so every test that waits on such a worker either pumps with
 * CheckSynchronize or relies on WaitFor doing so. Each test runs what it queues before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "rtl/Exception.h"
#include "rtl/Thread.h"

using namespace rtl;

namespace {

// Pumps the main thread's queue until `done` holds or a generous deadline passes.
template <typename Pred>
bool PumpUntil(Pred done) {
  // The deadline turns a hang into a failed assertion instead of a stuck run; each round hands
  // CheckSynchronize a bound of 5, so the loop waits rather than spinning.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    CheckSynchronize(5);
  }
  return true;
}

class CountingThread : public TThread {
 public:
  explicit CountingThread(bool suspended) : TThread(suspended) {}
  // Terminating and waiting in the most derived destructor ends Execute before loops is destroyed
  // beneath the running worker.
  ~CountingThread() override { TerminateAndWait(); }
  std::atomic<int> loops{0};

 protected:
  // Counts until Terminate is requested, then leaves 7 as the value that WaitFor returns.
  void Execute() override {
    while (!Terminated()) {
      ++loops;
      Sleep(1);
    }
    SetReturnValue(7);
  }
};

}  // namespace

TEST(Thread, SuspendedUntilStartAndEndsOnTerminate) {
  auto t = TThread::Create<CountingThread>(true);
  EXPECT_FALSE(t->Started());
  t->Start();
  // A thread can be started only once; a second Start throws EThread.
  EXPECT_THROW(t->Start(), EThread);
  EXPECT_GT(t->ThreadID(), 0);
  EXPECT_NE(t->ThreadID(), CurrentThreadId());
  ASSERT_TRUE(PumpUntil([&] { return t->loops > 0; }));
  t->Terminate();
  EXPECT_EQ(t->WaitFor(), 7);
  EXPECT_TRUE(t->Finished());
  EXPECT_EQ(t->FatalException(), nullptr);

  // Created with suspended false, the thread is already running when Create returns.
  auto running = TThread::Create<CountingThread>(false);
  EXPECT_TRUE(running->Started());
  // The destructor terminates and waits.
}

TEST(Thread, TerminationNotificationReceivesTheFatalException) {
  // The exception thrown by the body is caught on the worker, kept as FatalException, and passed
  // to the OnTerminate handler as an exception_ptr. The handler runs on the worker itself, as
  // notifiedOn shows, not on the main thread.
  auto t = TThread::CreateAnonymousThread([] { throw EConvertError("broken %d", 42); });
  std::string seen;
  TThreadID notifiedOn = 0;
  t->SetOnTerminate([&](TThread& sender, std::exception_ptr fatal) {
    notifiedOn = CurrentThreadId();
    EXPECT_EQ(&sender, t.get());
    try {
      if (fatal) std::rethrow_exception(fatal);
    } catch (const Exception& e) {
      seen = e.Message();
    }
  });
  t->Start();
  t->WaitFor();
  EXPECT_EQ(seen, "broken 42");
  EXPECT_EQ(notifiedOn, t->ThreadID());
  EXPECT_NE(t->FatalException(), nullptr);
}

TEST(Thread, SynchronizeRunsOnTheMainThreadWhileItPumps) {
  ASSERT_TRUE(IsMainThread());
  std::vector<TThreadID> ranOn;
  std::atomic<bool> done{false};
  std::string caught;
  auto t = TThread::CreateAnonymousThread([&] {
    // Each Synchronize blocks the worker until the main thread's pump runs the call, so all three
    // recorded ids are the main thread's. An exception raised inside a synchronized call is
    // carried back to the worker and rethrown there.
    for (int i = 0; i < 3; ++i) TThread::Synchronize([&] { ranOn.push_back(CurrentThreadId()); });
    try {
      TThread::Synchronize([] { throw std::runtime_error("on main"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();  // raised again in the calling thread
    }
    done = true;
  });
  t->Start();
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  t->WaitFor();
  ASSERT_EQ(ranOn.size(), 3u);
  for (TThreadID id : ranOn) EXPECT_EQ(id, MainThreadID());
  EXPECT_EQ(caught, "on main");
}

TEST(Thread, WaitForOnTheMainThreadServesSynchronize) {
  std::atomic<int> ran{0};
  auto t = TThread::CreateAnonymousThread([&] { TThread::Synchronize([&] { ++ran; }); });
  t->Start();
  t->WaitFor();  // would never return if it did not pump
  EXPECT_EQ(ran, 1);
}

TEST(Thread, QueueWakesTheMainThreadAndRunsLater) {
  std::atomic<int> wakes{0};
  // The wake callback runs when a worker queues work for the main thread; it is cleared with
  // nullptr at the end so that later tests run without it.
  SetWakeMainThread([&] { ++wakes; });
  std::atomic<bool> queued{false};
  int ran = 0;
  auto t = TThread::CreateAnonymousThread([&] {
    TThread::Queue([&] { ++ran; });
    queued = true;
  });
  t->Start();
  t->WaitFor();
  PumpUntil([&] { return ran == 1; });
  EXPECT_EQ(ran, 1);
  EXPECT_GE(wakes, 1);
  SetWakeMainThread(nullptr);

  // On the main thread Queue runs at once; ForceQueue waits for the pump.
  TThread::Queue([&] { ++ran; });
  EXPECT_EQ(ran, 2);
  TThread::ForceQueue([&] { ++ran; });
  EXPECT_EQ(ran, 2);
  // CheckSynchronize reports true when it ran something and false when the queue was empty.
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(ran, 3);
  EXPECT_FALSE(CheckSynchronize());

  // A queued method's exception reaches the main thread after the batch.
  TThread::ForceQueue([] { throw std::runtime_error("queued"); });
  TThread::ForceQueue([&] { ++ran; });
  EXPECT_THROW(CheckSynchronize(), std::runtime_error);
  EXPECT_EQ(ran, 4);
}

TEST(Thread, AFailingQueuedMethodDoesNotCutTheWaitShort) {
  auto slow = [] { Sleep(30); };
  // WaitFor ends the wait first and raises the queued method's exception after.
  TThread::ForceQueue([] { throw std::runtime_error("queued"); });
  auto t = TThread::CreateAnonymousThread(slow);
  t->Start();
  EXPECT_THROW(t->WaitFor(), std::runtime_error);
  EXPECT_TRUE(t->Finished());

  // A destructor waiting on the main thread lets nothing escape: the
  // exception goes back to the queue.
  TThread::ForceQueue([] { throw std::runtime_error("queued again"); });
  t = TThread::CreateAnonymousThread(slow);
  t->Start();
  // Resetting the pointer destroys the thread on the main thread. The exception met while serving
  // the queue during that wait is put back, so the next CheckSynchronize throws it and the one
  // after finds nothing.
  t.reset();
  EXPECT_THROW(CheckSynchronize(), std::runtime_error);
  EXPECT_FALSE(CheckSynchronize());
}

TEST(Thread, MisuseIsRefused) {
  std::string error;
  auto t = TThread::CreateAnonymousThread([&] {
    try {
      // CheckSynchronize belongs to the main thread, so calling it from a worker throws EThread,
      // and the body records the message.
      CheckSynchronize();
    } catch (const EThread& e) {
      error = e.Message();
    }
  });
  // WaitFor on a thread that was never started throws instead of blocking.
  EXPECT_THROW(t->WaitFor(), EThread);  // not started
  t->Start();
  t->WaitFor();
  EXPECT_FALSE(error.empty());
}
