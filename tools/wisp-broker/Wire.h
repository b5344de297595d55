#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloudlogging/x.CloudLogging.Protocol.h"

// The broker's side of the wire records: what it decodes from clients and
// encodes for them.
namespace wisp::broker {

// A reply to a broker command carries the command as its data format.
inline bool IsReplyFormat(int32_t AFormat) {
  return AFormat >= LOG_COMMAND_PING && AFormat <= LOG_COMMAND_MEMORY_USAGE;
}

// Decoders raise an exception with a readable message on malformed input.
TgoLogMessageProtocol DecodeLogMessage(const std::vector<uint8_t>& ABytes);
TgoLogLiveWatchesProtocol DecodeWatches(const std::vector<uint8_t>& ABytes);
TgoLogMemoryUsageProtocol DecodeMemoryUsage(const std::vector<uint8_t>& ABytes);

std::vector<uint8_t> EncodeCommand(int32_t ACommand, const std::vector<uint8_t>& AArgs);
// The handle array of "mem"; empty when there are no handles.
std::vector<uint8_t> EncodeHandles(const std::vector<uint64_t>& AHandles);

// A zlib stream of UTF-8 text (an object dump, "cmd" and its reply); the
// renderers read such streams back through ShownData.h.
std::vector<uint8_t> CompressText(const std::string& AText);

}  // namespace wisp::broker
