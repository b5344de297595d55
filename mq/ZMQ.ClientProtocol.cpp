/*
 * Adds service addressing to the base protocol. Send pushes the service name and the request
 * command before queuing. DoRecv pops the service name from each received message and passes it,
 * with the rest, to the handler read under its lock.
 */
#include "mq/ZMQ.ClientProtocol.h"

#include "rtl/Locked.h"

namespace wisp {

TZMQClientProtocol::TZMQClientProtocol() : TZMQProtocol(false, false, false, 0) {}

// StopThread runs here, before FOnRecv and its lock are destroyed, since DoRecv reads both.
TZMQClientProtocol::~TZMQClientProtocol() { StopThread(); }

void TZMQClientProtocol::Send(const std::string& AService, PZMessage& AMsg) {
  if (!AMsg) return;
  AMsg->PushString(AService);
  AMsg->PushEnum(ZMQCommand::Request, 1);
  TZMQProtocol::Send(AMsg);
}

TZMQClientProtocol::TOnRecv TZMQClientProtocol::OnRecv() const {
  return rtl::ReadLocked(FOnRecvLock, FOnRecv);
}

void TZMQClientProtocol::SetOnRecv(TOnRecv AValue) {
  rtl::WriteLocked(FOnRecvLock, FOnRecv, std::move(AValue));
}

void TZMQClientProtocol::DoIdle() { TZMQProtocol::DoIdle(); }

void TZMQClientProtocol::DoRecv(uint8_t ACommand, PZMessage& AMsg, PZFrame& ARoutingFrame) {
  TZMQProtocol::DoRecv(ACommand, AMsg, ARoutingFrame);
  const std::string service = AMsg->PopString();
  // Called on a copy so that a handler may replace itself.
  if (const TOnRecv handler = OnRecv()) handler(service, *AMsg);
}

}  // namespace wisp
