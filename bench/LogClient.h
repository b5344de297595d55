#pragma once

// The process-wide log client pointed at a benchmark's receiver.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "bench/RawZmq.h"
#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.h"

namespace benchzmq {

// Connects the client to AReceiver as service AService and waits until its
// introduction arrived; returns the receiver's count then.
inline uint64_t ConnectClient(Receiver& AReceiver, const std::string& AService) {
  wisp::CloudLog::Disconnect();
  const std::string& e = AReceiver.Endpoint();
  wisp::logtest->Init("127.0.0.1", AService, std::stoi(e.substr(e.rfind(':') + 1)));
  AReceiver.WaitFor(2);  // "connected" and the information text
  return AReceiver.Count();
}

// Waits until the cloud logger handed every queued message to its socket.
inline void DrainBacklog() {
  while (wisp::CloudLog::LoggerBacklog() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace benchzmq
