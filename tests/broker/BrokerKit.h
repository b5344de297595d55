#pragma once

// Shared pieces of the broker tests: an output that keeps what the broker
// printed, a client made with raw libzmq calls, and short polling waits.
#include <zmq.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "rtl/ProtocolBuffer.h"
#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "tests/support/RawPeer.h"
#include "tests/support/Wait.h"
#include "tools/wisp-broker/Output.h"

namespace wisp::broker::test {

using wisp::test::Frames;

using wisp::test::WaitUntil;

// A loopback port where nothing listens (bound by libzmq and given back).
inline int FreePort() {
  wisp::test::RawPeer probe(ZMQ_ROUTER);
  const std::string endpoint = probe.BindAny();
  return std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
}

// Keeps the broker's output for the test to look at.
class TCapturedOutput : public TOutput {
 public:
  std::string Text() const {
    std::lock_guard lock(FTextLock);
    return FText;
  }
  bool Contains(const std::string& APart) const { return Text().find(APart) != std::string::npos; }
  bool WaitFor(const std::string& APart) {
    return WaitUntil([&] { return Contains(APart); });
  }

 protected:
  void Write(const std::string& AText) override {
    std::lock_guard lock(FTextLock);
    FText += AText;
  }

 private:
  mutable std::mutex FTextLock;
  std::string FText;
};

inline std::string ToString(const std::vector<uint8_t>& ABytes) {
  return std::string(ABytes.begin(), ABytes.end());
}

inline TgoLogMessageProtocol LogRecord(const std::string& AText,
                                       TgoLogLevel ALevel = TgoLogLevel::Warning) {
  TgoLogMessageProtocol r;
  r.MessageText = AText;
  r.Level = ALevel;
  r.ProcessId = 77;
  r.AppName = "probe";
  r.LogClass = "TProbe";
  r.TimeStamp = 45000.5;  // noon
  r.ClientID = 45000.5 + 77;
  return r;
}

// A client as the cloud logger is one on the wire: a Dealer that sends
// requests (delimiter, command 5, service, record, checksum) and receives the
// broker's commands.
class TRawClient {
 public:
  explicit TRawClient(const std::string& AEndpoint) : FPeer(ZMQ_DEALER) {
    FPeer.Connect(AEndpoint);
  }

  // The frames after the delimiter, with the checksum over them added.
  void SendFrames(Frames AFrames) {
    std::string covered;
    for (const std::string& frame : AFrames) covered += frame;
    AFrames.insert(AFrames.begin(), std::string());
    AFrames.push_back(wisp::test::LE32(wisp::test::ReferenceMurmur2A(covered)));
    FPeer.Send(AFrames);
  }
  void SendRecord(const std::string& AService, const TgoLogMessageProtocol& ARecord) {
    SendFrames({std::string(1, '\x05'), AService, ToString(rtl::ProtocolBuffer::Encode(ARecord))});
  }
  // One whole message as it arrived (delimiter first, checksum last).
  Frames Receive() { return FPeer.Receive(); }

 private:
  wisp::test::RawPeer FPeer;
};

}  // namespace wisp::broker::test
