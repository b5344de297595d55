/*
 * Turns a received record into the lines the live output shows. A decoded one goes through
 * FormatRecord with its client and receive time. An undecodable one becomes a "!! " line naming
 * the peer by its routing id in hex, with its raw bytes' hex dump below, indented by two spaces.
 */
#include "tools/wisp-broker/StoredPrinter.h"

#include "tools/wisp-broker/RecordPrinter.h"
#include "tools/wisp-broker/TextDump.h"

namespace wisp::broker {

std::string PeerText(const std::string& ARoutingId) { return HexString(ARoutingId); }

std::string UndecodableLine(const std::string& ARoutingId, const std::string& AError) {
  return "!! undecodable record from peer " + PeerText(ARoutingId) + ": " + Printable(AError);
}

std::vector<std::string> FormatReceived(const TReceivedRecord& ARecord) {
  if (ARecord.Decoded) return FormatRecord(ARecord.Record, ARecord.Client, ARecord.Received);
  std::vector<std::string> lines{UndecodableLine(ARecord.Peer, ARecord.Error)};
  for (const std::string& line : HexDump(ARecord.Raw)) lines.push_back("  " + line);
  return lines;
}

}  // namespace wisp::broker
