#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mq/ZMQ.Protocol.h"
#include "tools/wisp-broker/ClientTable.h"
#include "tools/wisp-broker/Console.h"
#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/Output.h"
#include "tools/wisp-broker/ReceivedRecord.h"

namespace wisp::broker {

// The broker's end of the protocol: a Router socket bound to the endpoint.
// Every request a client sends (service name and one log record) is decoded,
// its client noted in the table and the record printed; commands typed on the
// console go back to a client by its routing id.
class TLogBroker : public TZMQProtocol, public ICommandSender {
 public:
  TLogBroker(TOutput& AOutput, TClientTable& AClients);
  ~TLogBroker() override;

  // Largest frame a client may send by default: far above any log record; a
  // client that sends a larger one is disconnected (and connects again by
  // itself). A message whose frames together are larger is dropped.
  static constexpr int64_t MaxFrameSize = DefaultMaxMessageBytes;

  // Binds the Router socket; false when the endpoint cannot be bound.
  // AMaxMessageBytes bounds one frame and one message.
  bool Start(const std::string& AEndpoint, int64_t AMaxMessageBytes = MaxFrameSize);

  // Before Start: bind as a Curve server with the certificate kept at
  // ACertificateFile (made there on first start). Every client is passed
  // through ACheck (with its public key; null admits all), and its key
  // identifies it in the client table, so that it keeps its number on a new
  // connection.
  void UseCurve(const std::string& ACertificateFile,
                std::function<bool(const std::string&)> ACheck);

  // Hands every record and new client to ASink as well; before Start only.
  void AddSink(IRecordSink& ASink) { FSinks.push_back(&ASink); }

  // Queues the command for the client, addressed to the service it logs to.
  void SendCommand(const TClientEntry& AClient, const TCommandRequest& ARequest) override;

  // Before Start. Quiet: log records are not printed (replies to console
  // commands and new clients still are); the sinks get them all the same.
  void SetQuiet(bool AQuiet) { FQuiet = AQuiet; }

 protected:
  void DoRecv(uint8_t ACommand, PZMessage& AMsg, PZFrame& ARoutingFrame) override;

 private:
  TOutput& FOutput;
  TClientTable& FClients;
  std::vector<IRecordSink*> FSinks;  // not owned
  bool FQuiet = false;
  bool FCurve = false;
};

}  // namespace wisp::broker
