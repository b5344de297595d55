#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "tools/wisp-broker/ClientTable.h"

namespace wisp::broker {

// One request as the broker received it: the decoded record, or, when it could
// not be decoded, the payload as it came with the reason.
struct TReceivedRecord {
  int64_t Id = 0;          // in the store; 0 before it was stored
  int64_t Run = 0;         // the broker run that received it
  int Client = 0;          // the client's number; 0 when the record is undecodable
  double Received = 0;     // local date-time of arrival
  std::string Peer;        // routing id of the connection
  std::string Service;
  bool Decoded = true;
  TgoLogMessageProtocol Record;  // empty unless Decoded
  std::vector<uint8_t> Raw;      // the payload when not Decoded
  std::string Error;             // why it was not decoded
  uint64_t Bytes = 0;            // as it came: delimiter, command, service, payload

  bool operator==(const TReceivedRecord&) const = default;
};

// About the memory a record holds: what budgets count it by.
inline size_t HeldBytes(const TReceivedRecord& ARecord) {
  const TgoLogMessageProtocol& r = ARecord.Record;
  return sizeof(ARecord) + r.MessageText.size() + r.Data.size() + r.MessageData.size() +
         r.LogClass.size() + r.AppName.size() + ARecord.Raw.size() + ARecord.Peer.size() +
         ARecord.Service.size() + ARecord.Error.size();
}

// A client's first message on a connection.
struct TClientConnection {
  int64_t Run = 0;
  double Received = 0;
  TClientEntry Client;
};

// What the broker tells the parts that keep or show what it receives. Called
// on the protocol thread: an implementation hands the work elsewhere quickly.
class IRecordSink {
 public:
  virtual ~IRecordSink() = default;
  virtual void ClientConnected(const TClientConnection& AConnection) = 0;
  virtual void RecordReceived(const TReceivedRecord& ARecord) = 0;
};

}  // namespace wisp::broker
