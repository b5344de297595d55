#pragma once

// The cloud logger tests' broker: a raw-libzmq Router on 127.0.0.1 that
// takes log records apart and sends commands back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloudlogging/x.CloudLogging.h"
#include "rtl/Thread.h"
#include "rtl/UIServices.h"
#include "tests/mqprotocol/ProtocolKit.h"
#include "tests/support/Wait.h"

namespace wisp::test {

inline std::vector<uint8_t> Bytes(const std::string& AText) {
  return std::vector<uint8_t>(AText.begin(), AText.end());
}
inline std::string Text(const std::vector<uint8_t>& AData) {
  return std::string(AData.begin(), AData.end());
}

// One request as the broker gets it.
struct TLogged {
  std::string Service;
  TgoLogMessageProtocol Record;
};

class TLogBroker : public RawBroker {
 public:
  using RawBroker::RawBroker;

  // The next request; checks the frames around the record. Runs what waits
  // for the main thread meanwhile (live watches).
  TLogged Next() {
    const bool arrived = wisp::test::WaitUntil(
        [&] {
          if (Readable(5)) return true;
          rtl::CheckSynchronize();
          return false;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(0));
    if (!arrived) throw std::runtime_error("no message");
    const Frames frames = Receive();
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames.at(0), "");
    EXPECT_EQ(frames.at(1), std::string(1, '\x05'));
    TLogged logged{frames.at(2), {}};
    rtl::ProtocolBuffer::Decode(Bytes(frames.at(3)), logged.Record);
    return logged;
  }
  // Messages until the reply with data format ACommand (skipping log lines).
  TLogged ReplyTo(int32_t ACommand) {
    for (int i = 0; i < 50; ++i) {
      TLogged logged = Next();
      if (logged.Record.DataFormat == ACommand) return logged;
    }
    throw std::runtime_error("no reply");
  }
  // A broker command to the client that sent last.
  void SendCommand(int32_t ACommand, const std::vector<uint8_t>& AArgs = {},
                   const std::string& AService = "svc") {
    TgoLogCommandProtocol cmd{ACommand, AArgs};
    const std::vector<uint8_t> encoded = rtl::ProtocolBuffer::Encode(cmd);
    Command(ZMQCommand::Request, {AService, Text(encoded)});
  }
};

// Start-up state of the facade before and after every test.
class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloudLog::Initialize();
    rtl::HeadlessUIServices()->Reset();
  }
  void TearDown() override {
    CloudLog::Initialize();
    rtl::HeadlessUIServices()->Reset();
  }
  // Connects the facade to a broker on a free port, service "svc", and
  // takes the "connected" notice.
  void ConnectBroker() {
    broker.BindAny();
    CloudLog::Connect(broker.Endpoint(), "svc");
    ASSERT_EQ(broker.Next().Record.MessageText, "connected");
  }

  TLogBroker broker;
};

}  // namespace wisp::test
