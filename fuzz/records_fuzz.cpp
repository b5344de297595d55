// Every protocol-buffer record of the wire. The first byte picks the record,
// the rest is its encoding. A record that decodes must encode to bytes that
// decode to the same encoding again.
#include <cstdint>
#include <cstdlib>

#include "cloudlogging/x.CloudLogging.Protocol.h"

namespace {

namespace pb = rtl::ProtocolBuffer;

template <class R>
void RoundTrip(const uint8_t* AData, size_t ASize) {
  R first;
  try {
    pb::Decode(AData, ASize, first);
  } catch (const pb::EProtocolBufferError&) {
    return;
  }
  const std::vector<uint8_t> once = pb::Encode(first);
  R second;
  pb::Decode(once, second);  // our own encoding must always decode
  if (pb::Encode(second) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return 0;
  const uint8_t* body = AData + 1;
  const size_t size = ASize - 1;
  switch (AData[0] % 7) {
    case 0: RoundTrip<wisp::TgoLogMessageProtocol>(body, size); break;
    case 1: RoundTrip<wisp::TgoLogCommandProtocol>(body, size); break;
    case 2: RoundTrip<wisp::TgoHandleArray>(body, size); break;
    case 3: RoundTrip<wisp::TgoLiveWatch>(body, size); break;
    case 4: RoundTrip<wisp::TgoLogLiveWatchesProtocol>(body, size); break;
    case 5: RoundTrip<wisp::TgoLogMemoryUsageProtocol>(body, size); break;
    case 6: RoundTrip<wisp::TgoLogMemoryUsageProtocol::TEntry>(body, size); break;
  }
  return 0;
}
