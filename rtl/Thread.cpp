#include "rtl/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <future>

namespace rtl {
namespace {

// Read by every thread; SetMainThread may move it while others run.
std::atomic<TThreadID> mainThreadId{CurrentThreadId()};
thread_local TThread* currentThread = nullptr;

// Work queued for the main thread.
struct SyncItem {
  std::function<void()> method;
  // Synchronize: a caller waits for `done` and takes `error` over.
  bool waited = false;
  bool done = false;
  std::exception_ptr error;
};

struct SyncQueue {
  std::mutex mutex;
  std::condition_variable arrived;  // new work for the main thread
  std::condition_variable done;     // a synchronized item finished
  std::deque<std::shared_ptr<SyncItem>> items;
  std::function<void()> wake;

  void Push(std::shared_ptr<SyncItem> item) {
    std::function<void()> w;
    {
      std::lock_guard lock(mutex);
      items.push_back(std::move(item));
      w = wake;
    }
    arrived.notify_all();
    if (w) w();
  }
};

SyncQueue& MainQueue() {
  static SyncQueue q;
  return q;
}

class TAnonymousThread : public TThread {
 public:
  explicit TAnonymousThread(std::function<void()> body) : TThread(true), body_(std::move(body)) {}
  ~TAnonymousThread() override { TerminateAndWait(); }

 protected:
  void Execute() override { body_(); }

 private:
  std::function<void()> body_;
};

}  // namespace

TThreadID CurrentThreadId() { return static_cast<TThreadID>(::syscall(SYS_gettid)); }
TThreadID MainThreadID() { return mainThreadId; }
bool IsMainThread() { return CurrentThreadId() == mainThreadId; }
void SetMainThread() { mainThreadId = CurrentThreadId(); }

void Sleep(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  else std::this_thread::yield();
}

void SetWakeMainThread(std::function<void()> wake) {
  std::lock_guard lock(MainQueue().mutex);
  MainQueue().wake = std::move(wake);
}

bool CheckSynchronize(int timeoutMs) {
  if (!IsMainThread())
    throw EThread("CheckSynchronize called from a thread other than the main thread");
  SyncQueue& q = MainQueue();
  std::deque<std::shared_ptr<SyncItem>> work;
  {
    std::unique_lock lock(q.mutex);
    if (q.items.empty() && timeoutMs > 0)
      q.arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !q.items.empty(); });
    work.swap(q.items);
  }
  std::exception_ptr queuedError;
  for (auto& item : work) {
    try {
      item->method();
    } catch (...) {
      // A waiting caller gets its exception; a queued method's is raised here.
      if (item->waited) item->error = std::current_exception();
      else if (!queuedError) queuedError = std::current_exception();
    }
    {
      // Let go of the item before the waiter can see it done, so that the
      // waiter, not this thread, frees it and the exception it carries.
      std::lock_guard lock(q.mutex);
      item->done = true;
      item.reset();
    }
  }
  if (!work.empty()) q.done.notify_all();
  if (queuedError) std::rethrow_exception(queuedError);
  return !work.empty();
}

TThread::TThread(bool createSuspended) : createSuspended_(createSuspended) {}

TThread::~TThread() { TerminateAndWait(); }

std::unique_ptr<TThread> TThread::CreateAnonymousThread(std::function<void()> body) {
  return std::make_unique<TAnonymousThread>(std::move(body));
}

void TThread::AfterConstruction() {
  if (!createSuspended_ && !started_) Start();
}

void TThread::Start() {
  std::lock_guard lock(mutex_);
  if (started_) throw EThread("Cannot call Start on a running or terminated thread");
  started_ = true;
  std::promise<void> running;
  auto ready = running.get_future();
  thread_ = std::thread([this, &running] {
    threadId_ = CurrentThreadId();
    running.set_value();
    Run();
  });
  ready.wait();  // so that ThreadID is known when Start returns
}

void TThread::Run() {
  currentThread = this;
  std::exception_ptr fatal;
  try {
    Execute();
  } catch (...) {
    fatal = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    fatal_ = fatal;
  }
  if (onTerminate_) {
    try {
      onTerminate_(*this, fatal);
    } catch (...) {
      // A failing handler must not take the process down with it.
    }
  }
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  finishedCv_.notify_all();
  currentThread = nullptr;
}

void TThread::Terminate() {
  terminated_ = true;
  TerminatedSet();
}

int TThread::WaitFor() {
  if (currentThread == this) throw EThread("A thread cannot wait for itself");
  if (!started_) throw EThread("Cannot wait for a thread that was not started");
  std::exception_ptr queuedError;
  if (IsMainThread()) {
    // Keep serving Synchronize calls of the thread we wait for. A failing
    // queued method must not cut the wait short: its exception comes after.
    while (!finished_) {
      try {
        CheckSynchronize();
      } catch (...) {
        if (!queuedError) queuedError = std::current_exception();
      }
      std::unique_lock lock(mutex_);
      finishedCv_.wait_for(lock, std::chrono::milliseconds(2), [&] { return finished_.load(); });
    }
  } else {
    std::unique_lock lock(mutex_);
    finishedCv_.wait(lock, [&] { return finished_.load(); });
  }
  {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) thread_.join();
  }
  if (queuedError) std::rethrow_exception(queuedError);
  return returnValue_;
}

void TThread::TerminateAndWait() {
  if (!started_ || currentThread == this) {
    // Never started (or called from inside): nothing to wait for.
    std::lock_guard lock(mutex_);
    if (currentThread == this && thread_.joinable()) thread_.detach();
    return;
  }
  Terminate();
  try {
    WaitFor();
  } catch (...) {
    // Destructors wait here, so nothing may escape: a queued method's
    // exception goes back to the queue for the next CheckSynchronize.
    ForceQueue([error = std::current_exception()] { std::rethrow_exception(error); });
  }
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard lock(mutex_);
  return fatal_;
}

void TThread::Synchronize(const std::function<void()>& method) {
  if (IsMainThread()) {
    method();
    return;
  }
  auto item = std::make_shared<SyncItem>();
  item->method = method;
  item->waited = true;
  SyncQueue& q = MainQueue();
  q.Push(item);
  std::unique_lock lock(q.mutex);
  q.done.wait(lock, [&] { return item->done; });
  if (item->error) std::rethrow_exception(item->error);
}

void TThread::Queue(std::function<void()> method) {
  if (IsMainThread()) {
    method();
    return;
  }
  ForceQueue(std::move(method));
}

void TThread::ForceQueue(std::function<void()> method) {
  auto item = std::make_shared<SyncItem>();
  item->method = std::move(method);
  rtl::MainQueue().Push(std::move(item));
}

TThread* TThread::CurrentThread() { return currentThread; }

}  // namespace rtl
