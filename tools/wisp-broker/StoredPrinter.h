#pragma once

#include <string>
#include <vector>

#include "tools/wisp-broker/ReceivedRecord.h"

namespace wisp::broker {

// A connection's routing id in hex, as the broker names a peer it cannot
// tell by a client number.
std::string PeerText(const std::string& ARoutingId);

// The line about a record that could not be decoded.
std::string UndecodableLine(const std::string& ARoutingId, const std::string& AError);

// A record as the live output shows it; an undecodable one as its line with
// the payload's hex dump below.
std::vector<std::string> FormatReceived(const TReceivedRecord& ARecord);

}  // namespace wisp::broker
