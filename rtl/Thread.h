#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "rtl/Exception.h"

namespace rtl {

class EThread : public Exception {
 public:
  using Exception::Exception;
};

using TThreadID = std::int64_t;

// The calling thread's id (the kernel's thread id).
TThreadID CurrentThreadId();
// The id of the main thread: the one that loaded this library, unless set.
TThreadID MainThreadID();
bool IsMainThread();
// Makes the calling thread the main thread (for hosts that start elsewhere).
void SetMainThread();

void Sleep(int milliseconds);

// Runs what other threads queued for the main thread (Synchronize, Queue).
// Must be called on the main thread; waits up to `timeoutMs` for work when
// none is pending. Returns whether anything ran. An exception raised by a
// queued method is raised here once the rest of the batch has run.
bool CheckSynchronize(int timeoutMs = 0);
// Called from any thread whenever work is queued for the main thread, so
// that a GUI loop can wake up and call CheckSynchronize. Empty by default.
void SetWakeMainThread(std::function<void()> wake);

// A thread of its own running Execute. Created suspended or not; a thread
// that is not created suspended starts in AfterConstruction, which
// TThread::Create calls once the object is complete.
class TThread {
 public:
  // Receives the thread and the exception that ended Execute (null when it
  // returned normally); runs on the ending thread itself, after Execute.
  using TTerminateEvent = std::function<void(TThread& sender, std::exception_ptr fatal)>;

  explicit TThread(bool createSuspended = true);
  // Terminates and waits. A derived class whose Execute uses its own members
  // must call TerminateAndWait() in its destructor first.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Builds a T and starts it unless it was created suspended.
  template <typename T, typename... Args>
  static std::unique_ptr<T> Create(Args&&... args) {
    auto t = std::make_unique<T>(std::forward<Args>(args)...);
    t->AfterConstruction();
    return t;
  }
  // A suspended thread running `body`.
  static std::unique_ptr<TThread> CreateAnonymousThread(std::function<void()> body);

  virtual void AfterConstruction();
  // Starts a suspended thread; raises EThread when it was started already.
  void Start();
  // Asks Execute to finish: sets Terminated and calls TerminatedSet.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  // Waits for the end of Execute and returns ReturnValue. On the main thread
  // it keeps running CheckSynchronize meanwhile, so a thread that waits in
  // Synchronize can finish; an exception of a queued method met meanwhile is
  // raised once the thread has ended. Raises EThread when called by the
  // thread itself.
  int WaitFor();
  // Never raises: a queued method's exception is queued again instead.
  void TerminateAndWait();

  bool Started() const { return started_.load(); }
  bool Finished() const { return finished_.load(); }
  TThreadID ThreadID() const { return threadId_.load(); }
  int ReturnValue() const { return returnValue_.load(); }
  std::exception_ptr FatalException() const;
  void SetOnTerminate(TTerminateEvent handler) { onTerminate_ = std::move(handler); }

  // Runs `method` on the main thread and waits for it; an exception it
  // raises is raised again here. On the main thread it runs at once.
  static void Synchronize(const std::function<void()>& method);
  // Runs `method` on the main thread later (at once when called there).
  static void Queue(std::function<void()> method);
  // Like Queue, but never at once.
  static void ForceQueue(std::function<void()> method);
  // The thread object running the caller, if it is a TThread.
  static TThread* CurrentThread();

 protected:
  virtual void Execute() = 0;
  virtual void TerminatedSet() {}
  void SetReturnValue(int v) { returnValue_.store(v); }

 private:
  void Run();

  bool createSuspended_;
  std::atomic<bool> started_{false}, finished_{false}, terminated_{false};
  std::atomic<TThreadID> threadId_{0};
  std::atomic<int> returnValue_{0};
  mutable std::mutex mutex_;
  std::condition_variable finishedCv_;
  std::exception_ptr fatal_;
  TTerminateEvent onTerminate_;
  std::thread thread_;
};

}  // namespace rtl
