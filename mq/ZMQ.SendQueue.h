#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "mq/ZMQ.PackedMessage.h"

namespace wisp {

// The send queue between the threads that call Send and the protocol thread.
//
// Callers append under a lock held only for the append; the protocol thread
// takes everything queued at once and keeps what the socket could not take
// yet, in order, ahead of what comes later. The backlog (queued plus kept)
// is bounded: beyond it a message is dropped and counted, so that a caller
// never waits for the network.
//
// The protocol thread sleeps in its poll on WakeHandle(). It arms the
// wake-up before it sleeps; the first Push after that signals the handle,
// so a message leaves at once, and a busy protocol thread costs its callers
// no signal at all.
class TZSendQueue {
 public:
  explicit TZSendQueue(size_t AMaxBacklog);
  ~TZSendQueue();
  TZSendQueue(const TZSendQueue&) = delete;
  TZSendQueue& operator=(const TZSendQueue&) = delete;

  // Any thread. Takes AMsg over; false when the backlog was full and the
  // message was dropped (and counted).
  bool Push(TZPackedMessage&& AMsg);
  // Whether a Push now would be dropped; lets a caller skip building a
  // message that cannot be kept.
  bool Full() const { return FBacklog.load(std::memory_order_relaxed) >= MaxBacklog(); }
  // Counts a message dropped without being pushed.
  void CountDrop() { FDroppedCount.fetch_add(1, std::memory_order_relaxed); }
  size_t Backlog() const { return FBacklog.load(); }
  size_t MaxBacklog() const { return FMaxBacklog.load(std::memory_order_relaxed); }
  void SetMaxBacklog(size_t AValue) { FMaxBacklog.store(AValue); }
  uint64_t DroppedCount() const { return FDroppedCount.load(); }
  // Wakes the protocol thread whether or not it armed the wake-up.
  void Wake();

  // Protocol thread only.
  // Moves everything queued behind what is kept.
  void TakeQueued();
  bool HasKept() const { return !FKept.empty(); }
  // The oldest kept message, and its removal once sent or given up.
  TZPackedMessage& Front() { return FKept.front(); }
  void PopFront();
  // Before sleeping: false when messages are queued already (no sleep);
  // otherwise the next Push signals WakeHandle().
  bool ArmWake();
  // After the poll; ASignalled: the poll saw WakeHandle() readable.
  void DisarmWake(bool ASignalled);
  int WakeHandle() const { return FWakeFd; }
  // Frees every message, unsent.
  void Clear();

 private:
  void Signal();

  std::mutex FLock;
  std::deque<TZPackedMessage> FQueued;  // guarded by FLock
  bool FSleeping = false;               // guarded by FLock
  std::deque<TZPackedMessage> FKept;    // the protocol thread's
  std::atomic<size_t> FBacklog{0};
  std::atomic<size_t> FMaxBacklog;
  std::atomic<uint64_t> FDroppedCount{0};
  int FWakeFd;
};

}  // namespace wisp
