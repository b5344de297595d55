// A received multi-frame message as the protocol thread takes it apart:
// checksum checking, then on a client's Dealer socket the delimiter, command
// byte and the cloud logger's command handling (service frame and command
// record), and on the broker's Router socket the routing frame, delimiter,
// command byte and the broker's request handling (service and log record).
// Like the protocol thread, a failure may only raise, never crash.
//
// Input: one flags byte, then frames as a length byte and that many bytes.
// Flags bit 0: the broker's Router socket instead of a client's Dealer; bit
// 1: append the right checksum, so that inputs get past it.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

#include "cloudlogging/x.CloudLogging.h"
#include "mq/ZMQ.Checksum.h"
#include "tools/wisp-broker/Broker.h"
#include "wisp/wisp.Modules.h"

namespace {

// Open the protected command hooks; the protocol threads never start.
class TFuzzLogger : public wisp::TgoCloudLogger {
 public:
  ~TFuzzLogger() override { StopThread(); }
  void Command(uint8_t ACommand, wisp::PZMessage& AMsg) {
    wisp::PZFrame routing;
    DoRecv(ACommand, AMsg, routing);
  }
};

class TSilentOutput : public wisp::broker::TOutput {
 protected:
  void Write(const std::string&) override {}
};

class TFuzzBroker : public wisp::broker::TLogBroker {
 public:
  using TLogBroker::TLogBroker;
  ~TFuzzBroker() override { StopThread(); }
  void Command(uint8_t ACommand, wisp::PZMessage& AMsg, wisp::PZFrame& ARouting) {
    DoRecv(ACommand, AMsg, ARouting);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static wisp::ModuleScope modules;
  static TFuzzLogger logger;
  static TSilentOutput output;
  static wisp::broker::TClientTable clients;
  static TFuzzBroker broker(output, clients);
  if (ASize == 0) return 0;
  const uint8_t flags = AData[0];
  const auto type = (flags & 1) ? wisp::TZSocketType::Router : wisp::TZSocketType::Dealer;

  std::vector<wisp::PZFrame> frames;
  for (size_t at = 1; at < ASize;) {
    const size_t size = std::min<size_t>(AData[at], ASize - at - 1);
    frames.push_back(wisp::TZFrame::Create(AData + at + 1, int(size)));
    at += 1 + size;
  }
  if (flags & 2) {
    wisp::TMurmurHash2A hash;
    const size_t first = (type == wisp::TZSocketType::Router && frames.size() > 1) ? 1 : 0;
    for (size_t i = first; i < frames.size(); ++i) hash.Add(frames[i]->Data(), frames[i]->Size());
    const uint32_t sum = hash.Finish();
    const uint8_t bytes[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16),
                              uint8_t(sum >> 24)};
    frames.push_back(wisp::TZFrame::Create(bytes, 4));
  }

  wisp::PZMessage message = wisp::TZSocket::Checked(frames, type);
  if (!message) return 0;
  try {
    if (type == wisp::TZSocketType::Router) {
      if (message->Count() < 3) return 0;
      wisp::PZFrame routing = message->Pop();
      message->Pop();  // delimiter
      const auto command = uint8_t(message->PopEnum(1));
      broker.Command(command, message, routing);
    } else {
      if (message->Count() < 2) return 0;
      message->Pop();  // delimiter
      const auto command = uint8_t(message->PopEnum(1));
      logger.Command(command, message);
    }
  } catch (const std::exception&) {
    // The protocol thread logs it and drops the message.
  }
  return 0;
}
