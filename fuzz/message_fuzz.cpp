// A received multi-frame message: checksum checking, then, as the cloud
// logger's Dealer socket would hand it on, the delimiter and command byte
// and the cloud logger's command handling (service frame and command record).
//
// Input: one flags byte, then frames as a length byte and that many bytes.
// Flags bit 0: Router instead of Dealer for the checksum rule; bit 1: append
// the right checksum, so that inputs get past it to the command handling.
#include <cstdint>
#include <vector>

#include "cloudlogging/x.CloudLogging.h"
#include "mq/ZMQ.Checksum.h"
#include "mq/ZMQ.Error.h"
#include "wisp/wisp.Modules.h"

namespace {

// Opens the protected command hook; the protocol thread stays idle.
class TFuzzLogger : public wisp::TgoCloudLogger {
 public:
  ~TFuzzLogger() override { StopThread(); }
  void Command(uint8_t ACommand, wisp::PZMessage& AMsg) {
    wisp::PZFrame routing;
    DoRecv(ACommand, AMsg, routing);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static wisp::ModuleScope modules;
  static TFuzzLogger logger;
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
  if (!message || type != wisp::TZSocketType::Dealer || message->Count() < 2) return 0;
  try {
    message->Pop();  // delimiter
    const auto command = uint8_t(message->PopEnum(1));
    logger.Command(command, message);
  } catch (const wisp::EZMQError&) {
  }
  return 0;
}
