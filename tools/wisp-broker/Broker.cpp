#include "tools/wisp-broker/Broker.h"

#include <exception>

#include "rtl/DateTime.h"
#include "tools/wisp-broker/RecordPrinter.h"
#include "tools/wisp-broker/TextDump.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
namespace {

std::string Hex(const std::string& ABytes) {
  static const char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : ABytes) {
    text += DIGITS[static_cast<uint8_t>(c) >> 4];
    text += DIGITS[static_cast<uint8_t>(c) & 15];
  }
  return text;
}

}  // namespace

TLogBroker::TLogBroker(TOutput& AOutput, TClientTable& AClients)
    : TZMQProtocol(false, false, false, 0), FOutput(AOutput), FClients(AClients) {}

TLogBroker::~TLogBroker() {
  // The protocol thread calls DoRecv: stop it while this object is whole.
  StopThread();
}

bool TLogBroker::Start(const std::string& AEndpoint) {
  return Bind(AEndpoint, TZSocketType::Router, false);
}

void TLogBroker::SendCommand(const TClientEntry& AClient, const TCommandRequest& ARequest) {
  PZMessage message = TZMessage::Create();
  message->PushBytes(EncodeCommand(ARequest.Command, ARequest.Args));
  message->PushString(AClient.Service);
  message->PushEnum(ZMQCommand::Request, 1);
  PZFrame routing = TZFrame::Create(AClient.RoutingId.data(),
                                    static_cast<int>(AClient.RoutingId.size()));
  Send(message, routing);
}

void TLogBroker::DoRecv(uint8_t ACommand, PZMessage& AMsg, PZFrame& ARoutingFrame) {
  const auto received = rtl::Now();
  const std::string routing =
      ARoutingFrame ? std::string(reinterpret_cast<const char*>(ARoutingFrame->Data()),
                                  ARoutingFrame->Size())
                    : std::string();
  if (ACommand != ZMQCommand::Request) {
    FOutput.Line("!! ignored command " + std::to_string(ACommand) + " from peer " + Hex(routing));
    return;
  }
  // As it came: delimiter, command, service and record.
  uint64_t bytes = 1;
  for (TZFrame* frame = AMsg->First(); frame; frame = AMsg->Next()) bytes += frame->Size();
  const std::string service = AMsg->PopString();
  const PZFrame payload = AMsg->Pop();
  if (!payload) {
    FOutput.Line("!! request to service \"" + Printable(service) + "\" from peer " +
                 Hex(routing) + " carries no record");
    return;
  }
  TgoLogMessageProtocol record;
  try {
    record = DecodeLogMessage(payload->ToBytes());
  } catch (const std::exception& e) {
    FOutput.Line("!! undecodable record from peer " + Hex(routing) + ": " + Printable(e.what()));
    return;
  }
  const auto seen =
      FClients.Seen(routing, TClientFacts{service, record.AppName, record.ProcessId,
                                          record.ClientID});
  if (seen.IsNew) {
    FOutput.Line("-- client #" + std::to_string(seen.Entry.Number) + " connected: " +
                 Printable(record.AppName) + " (pid " + std::to_string(record.ProcessId) +
                 "), service \"" + Printable(service) + "\"");
  }
  if (FStats) FStats->Count(seen.Entry.Number, bytes);
  if (!FQuiet || IsReplyFormat(record.DataFormat))
    FOutput.Entry(FormatRecord(record, seen.Entry.Number, received));
}

}  // namespace wisp::broker
