/*
 * Receives client messages on the protocol thread in DoRecv and sends console commands back in
 * SendCommand, addressing each by its stored routing id. For each request, DoRecv sizes the
 * message, pops the service name and the record frame, then decodes the record. A record that
 * fails to decode is reported as a peer fault and handed to the sinks raw, with its error. A
 * decoded record registers or refreshes its client in the shared TClientTable, announces a new
 * client, is printed unless quiet, and reaches the sinks with the client's number. UseCurve,
 * AddSink and SetQuiet change state that Start and DoRecv read, so they come before Start.
 */
#include "tools/wisp-broker/Broker.h"

#include <exception>
#include <stdexcept>

#include "rtl/DateTime.h"
#include "tools/wisp-broker/RecordPrinter.h"
#include "tools/wisp-broker/StoredPrinter.h"
#include "tools/wisp-broker/TextDump.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
TLogBroker::TLogBroker(TOutput& AOutput, TClientTable& AClients)
    : TZMQProtocol(false, false, false, 0), FOutput(AOutput), FClients(AClients) {}

TLogBroker::~TLogBroker() {
  // The protocol thread calls DoRecv: stop it while this object is whole.
  StopThread();
}

bool TLogBroker::Start(const std::string& AEndpoint, int64_t AMaxMessageBytes) {
  SetMaxMessageSize(AMaxMessageBytes);
  // FCurve is read here, so UseCurve only takes effect when called before Start.
  return Bind(AEndpoint, TZSocketType::Router, FCurve);
}

void TLogBroker::UseCurve(const std::string& ACertificateFile,
                          std::function<bool(const std::string&)> ACheck) {
  FCurve = true;
  SetCertificateFile(ACertificateFile);
  // The handler runs even when it admits all: it is what gives every
  // message its sender's key.
  SetAuthenticator(ACheck ? std::move(ACheck) : [](const std::string&) { return true; });
}

void TLogBroker::SendCommand(const TClientEntry& AClient, const TCommandRequest& ARequest) {
  PZMessage message = TZMessage::Create();
  // The frames are pushed record, service, then command, and DoRecv on the receiving side pops the
  // service before the record.
  message->PushBytes(EncodeCommand(ARequest.Command, ARequest.Args));
  message->PushString(AClient.Service);
  message->PushEnum(ZMQCommand::Request, 1);
  // The client's stored routing id picks the peer on the Router socket.
  PZFrame routing = TZFrame::Create(AClient.RoutingId.data(),
                                    static_cast<int>(AClient.RoutingId.size()));
  Send(message, routing);
}

void TLogBroker::DoRecv(uint8_t ACommand, PZMessage& AMsg, PZFrame& ARoutingFrame) {
  // Taken first, so the printed line, the table and every sink share one receive time.
  const double receivedAt = rtl::Now();
  const std::string routing =
      ARoutingFrame ? std::string(reinterpret_cast<const char*>(ARoutingFrame->Data()),
                                  ARoutingFrame->Size())
                    : std::string();
  // Only Request commands are handled; any other is reported and dropped, reaching neither the
  // client table nor the sinks.
  if (ACommand != ZMQCommand::Request) {
    FOutput.PeerFault("!! ignored command " + std::to_string(ACommand) + " from peer " +
                 PeerText(routing));
    return;
  }
  // As it came: delimiter, command, service and record.
  uint64_t bytes = 1;
  // Summed before the pops below take frames out of the message; the starting 1 stands for the
  // delimiter, following the comment above.
  for (TZFrame* frame = AMsg->First(); frame; frame = AMsg->Next()) bytes += frame->Size();
  const std::string service = AMsg->PopString();
  const PZFrame payload = AMsg->Pop();
  TReceivedRecord received;
  received.Received = receivedAt;
  received.Peer = routing;
  received.Service = service;
  received.Bytes = bytes;
  try {
    // A missing record frame is turned into an error so it follows the same path as a record that
    // fails to decode.
    if (!payload) throw std::runtime_error("the request carries no record");
    received.Record = DecodeLogMessage(payload->ToBytes());
  } catch (const std::exception& e) {
    // Kept raw with its error: nothing a client sends is dropped unseen.
    FOutput.PeerFault(payload ? UndecodableLine(routing, e.what())
                         : "!! request to service \"" + Printable(Shortened(service, MaxShownName)) +
                               "\" from peer " +
                               PeerText(routing) + " carries no record");
    received.Decoded = false;
    // Raw is kept only when a frame arrived. Client stays unset for an undecoded record.
    if (payload) received.Raw = payload->ToBytes();
    received.Error = e.what();
    for (IRecordSink* sink : FSinks) sink->RecordReceived(received);
    return;
  }
  const TgoLogMessageProtocol& record = received.Record;
  const auto seen =
      FClients.Seen(routing, TClientFacts{service, record.AppName, record.ProcessId,
                                          record.ClientID, AMsg->UserId()});
  if (seen.IsNew) {
    FOutput.Line("-- client #" + std::to_string(seen.Entry.Number) + " connected: " +
                 Printable(seen.Entry.AppName) + " (pid " + std::to_string(record.ProcessId) +
                 "), service \"" + Printable(seen.Entry.Service) + "\"" +
                 (seen.Ended != 0 ? " on a new connection; client #" +
                                        std::to_string(seen.Ended) + " is marked ended"
                                  : std::string()));
    for (IRecordSink* sink : FSinks) sink->ClientConnected({0, receivedAt, seen.Entry});
  }
  // Replies to console commands are printed even when quiet; the sinks below receive every record
  // either way.
  if (!FQuiet || IsReplyFormat(record.DataFormat))
    FOutput.Entry(FormatRecord(record, seen.Entry.Number, receivedAt));
  received.Client = seen.Entry.Number;
  for (IRecordSink* sink : FSinks) sink->RecordReceived(received);
}

}  // namespace wisp::broker
