/*
 * Decodes client wire bytes into the three protocol records through one shared template, and
 * builds command and handle-array bytes and compressed text to send back; each function passes
 * straight to the protocol buffer or to compression.
 */
#include "tools/wisp-broker/Wire.h"


namespace wisp::broker {
namespace {

// Default-constructs the record and lets the protocol buffer fill it in, so every decoder shares
// one path and one way of failing.
template <class R>
R Decoded(const std::vector<uint8_t>& ABytes) {
  R record;
  rtl::ProtocolBuffer::Decode(ABytes, record);
  return record;
}

}  // namespace

TgoLogMessageProtocol DecodeLogMessage(const std::vector<uint8_t>& ABytes) {
  return Decoded<TgoLogMessageProtocol>(ABytes);
}

TgoLogLiveWatchesProtocol DecodeWatches(const std::vector<uint8_t>& ABytes) {
  return Decoded<TgoLogLiveWatchesProtocol>(ABytes);
}

TgoLogMemoryUsageProtocol DecodeMemoryUsage(const std::vector<uint8_t>& ABytes) {
  return Decoded<TgoLogMemoryUsageProtocol>(ABytes);
}

std::vector<uint8_t> EncodeCommand(int32_t ACommand, const std::vector<uint8_t>& AArgs) {
  return rtl::ProtocolBuffer::Encode(TgoLogCommandProtocol{ACommand, AArgs});
}

std::vector<uint8_t> EncodeHandles(const std::vector<uint64_t>& AHandles) {
  return rtl::ProtocolBuffer::Encode(TgoHandleArray{AHandles});
}

std::vector<uint8_t> CompressText(const std::string& AText) { return ZCompress(AText); }

}  // namespace wisp::broker
