/*
 * Creates the native context lazily under the lock and records each socket it makes, so the
 * destructor can close any still open. A shadow shares the native context without terminating it.
 */
#include "mq/ZMQ.Context.h"

#include <algorithm>
#include <cassert>
#include <zmq.h>

#include "mq/ZMQ.API.h"

namespace wisp {

namespace {

void SetIntOption(void* AHandle, int AOption, int AValue) {
  ZMQAPI().zmq_setsockopt(AHandle, AOption, &AValue, sizeof(AValue));
}

}  // namespace

void TZContext::EnsureContext() {
  std::lock_guard lock(FLock);
  if (FContext == nullptr) FContext = ZMQAPI().zmq_ctx_new();
}

void* TZContext::CreateSocket(int AType) {
  EnsureContext();
  if (FContext == nullptr) return nullptr;
  void* handle = ZMQAPI().zmq_socket(FContext, AType);
  if (handle != nullptr) {
    // Every socket gets high-water marks of 10000 messages each way, and IPv6 enabled, before
    // anyone uses it.
    SetIntOption(handle, ZMQ_SNDHWM, 10000);
    SetIntOption(handle, ZMQ_RCVHWM, 10000);
    SetIntOption(handle, ZMQ_IPV6, 1);
    std::lock_guard lock(FLock);
    FSockets.push_back(handle);
  }
  return handle;
}

void TZContext::CloseSocket(void* AHandle) {
  assert(AHandle != nullptr);
  // Linger 0 drops unsent messages at once, so closing never waits on a peer and zmq_ctx_term is
  // not held up by them.
  SetIntOption(AHandle, ZMQ_LINGER, 0);
  ZMQAPI().zmq_close(AHandle);
  std::lock_guard lock(FLock);
  auto it = std::find(FSockets.begin(), FSockets.end(), AHandle);
  if (it != FSockets.end()) FSockets.erase(it);
}

std::unique_ptr<TZContext> TZContext::Shadow() {
  EnsureContext();
  if (FContext == nullptr) return nullptr;
  auto shadow = std::make_unique<TZContext>();
  shadow->FContext = FContext;
  shadow->FIsShadow = true;
  return shadow;
}

int TZContext::SocketCount() {
  std::lock_guard lock(FLock);
  return int(FSockets.size());
}

TZContext::~TZContext() {
  for (;;) {
    void* handle;
    {
      std::lock_guard lock(FLock);
      if (FSockets.empty()) break;
      handle = FSockets.back();
    }
    // Closed outside the lock because CloseSocket takes FLock itself, and std::mutex is not
    // recursive.
    CloseSocket(handle);
  }
  if (FContext != nullptr && !FIsShadow) ZMQAPI().zmq_ctx_term(FContext);
}

}  // namespace wisp
