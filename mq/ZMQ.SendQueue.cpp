/*
 * Implements the bounded send queue: callers push under FLock, the protocol thread moves batches
 * into FKept and sends from its front, and an eventfd wakes its poll only once it has armed the
 * wake-up.
 */
#include "mq/ZMQ.SendQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <system_error>

namespace wisp {

TZSendQueue::TZSendQueue(size_t AMaxBacklog)
    : FMaxBacklog(AMaxBacklog), FWakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (FWakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

TZSendQueue::~TZSendQueue() {
  Clear();
  close(FWakeFd);
}

bool TZSendQueue::Push(TZPackedMessage&& AMsg) {
  bool wake;
  {
    std::lock_guard lock(FLock);
    if (FBacklog.load(std::memory_order_relaxed) >= MaxBacklog()) {
      CountDrop();
      return false;
    }
    FQueued.push_back(std::move(AMsg));
    FBacklog.fetch_add(1, std::memory_order_relaxed);
    // Only the first push after ArmWake signals; clearing FSleeping here keeps later pushes from
    // writing the eventfd again.
    wake = FSleeping;
    FSleeping = false;
  }
  if (wake) Signal();
  return true;
}

void TZSendQueue::Wake() { Signal(); }

void TZSendQueue::Signal() {
  const uint64_t one = 1;
  // Only fails when the counter is about to overflow, which still wakes.
  [[maybe_unused]] ssize_t written = write(FWakeFd, &one, sizeof(one));
}

void TZSendQueue::TakeQueued() {
  std::lock_guard lock(FLock);
  if (FKept.empty()) {
    // With nothing kept, one swap hands over the whole queue without moving each message.
    FKept.swap(FQueued);
    return;
  }
  for (auto& msg : FQueued) FKept.push_back(std::move(msg));
  FQueued.clear();
}

void TZSendQueue::PopFront() {
  FKept.pop_front();
  FBacklog.fetch_sub(1, std::memory_order_relaxed);
}

bool TZSendQueue::ArmWake() {
  std::lock_guard lock(FLock);
  if (!FQueued.empty()) return false;
  FSleeping = true;
  return true;
}

void TZSendQueue::DisarmWake(bool ASignalled) {
  {
    std::lock_guard lock(FLock);
    FSleeping = false;
  }
  if (ASignalled) {
    uint64_t count;
    // Reading resets the eventfd counter to zero, so the next poll waits for a new Signal.
    [[maybe_unused]] ssize_t read_ = read(FWakeFd, &count, sizeof(count));
  }
}

void TZSendQueue::Clear() {
  std::deque<TZPackedMessage> queued;
  {
    std::lock_guard lock(FLock);
    queued.swap(FQueued);
  }
  // Both deques counted toward the backlog, so it drops by their sizes together.
  FBacklog.fetch_sub(queued.size() + FKept.size());
  FKept.clear();
}

}  // namespace wisp
