#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cloudlogging/x.CloudLogging.Protocol.h"

namespace wisp::broker {

// Turns one log record into the broker's output: a head line with the local
// time, the level name, the log class, the application with the client's
// number and the first line of the text; further lines for the rest of the
// text and the decoded data (string lists item by item, binary data as a hex
// dump, object dumps as indented JSON, command replies by kind).
// Text that came from the network is shown with control characters escaped.
// AReceived (a local date-time) stands in for a record without a time stamp.
std::vector<std::string> FormatRecord(const TgoLogMessageProtocol& ARecord, int AClientNumber,
                                      double AReceived);

// "Info", "FYI", "Warning", "Error", "Enter", "Exit"; "Level N" otherwise.
std::string LevelName(int32_t ALevel);
// What the record's level column says: "Reply" for replies to commands,
// "Connect" for a client's connection notice, else its level's name.
std::string RecordLevelName(const TgoLogMessageProtocol& ARecord);

// The caller's place that the front sends as message data ("main.cpp:22
// int main()"), when the message data is such a short printable text.
std::optional<std::string> CallerPlace(const std::vector<uint8_t>& AMessageData);

}  // namespace wisp::broker
