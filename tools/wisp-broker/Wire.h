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

// zlib streams of UTF-8 text (object dumps, "cmd" and its reply).
std::vector<uint8_t> CompressText(const std::string& AText);
std::string DecompressText(const std::vector<uint8_t>& AData);

// The items of a string list's comma text.
std::vector<std::string> SplitCommaText(const std::string& AText);

}  // namespace wisp::broker
