#pragma once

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

}  // namespace wisp::broker
