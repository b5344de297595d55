// Damaged input from the network: garbage frames, truncated messages, wrong
// checksums and oversized messages. Neither end stops over them: the cloud
// logger still answers the broker's next command, the broker still takes the
// next record.
#include <memory>

#include "rtl/ProtocolBuffer.h"
#include "tests/broker/BrokerKit.h"
#include "tests/cloudlogging/CloudKit.h"
#include "tools/wisp-broker/Broker.h"

namespace wisp::test {
namespace {

Frames WithSum(Frames AFrames) {
  AFrames.push_back(SumFrame(AFrames.begin(), AFrames.end()));
  return AFrames;
}
Frames WithWrongSum(Frames AFrames) {
  std::string sum = SumFrame(AFrames.begin(), AFrames.end());
  sum[0] = char(sum[0] ^ 1);
  AFrames.push_back(sum);
  return AFrames;
}

// One byte over a receiver's frame size limit.
std::string OversizedFrame(int64_t ALimit) { return std::string(size_t(ALimit) + 1, '\xff'); }

struct TDamage {
  const char* name;
  Frames wire;  // as it goes on the wire after the routing frame, checksum included
};

// Everything below is damaged around a request or command that would be
// answered or logged if it got through intact (APayload).
std::vector<TDamage> Damages(const std::string& AService, const std::string& APayload) {
  const Frames good{"", "\x05", AService, APayload};
  Frames many{"", "\x09"};
  for (int i = 0; i < 1000; ++i) many.push_back("frame");
  return {
      {"wrong checksum", WithWrongSum(good)},
      {"no checksum frame", good},
      {"checksum of 3 bytes", [&] {
         Frames f = WithSum(good);
         f.back().pop_back();
         return f;
       }()},
      {"checksum of 5 bytes", [&] {
         Frames f = WithSum(good);
         f.back() += "x";
         return f;
       }()},
      {"one empty frame", {""}},
      {"delimiter and checksum only", WithSum({""})},
      {"truncated after the command", WithSum({"", "\x05"})},
      {"record without its last byte",
       WithSum({"", "\x05", AService, APayload.substr(0, APayload.size() - 1)})},
      {"empty command frame", WithSum({"", "", AService, APayload})},
      {"garbage frames", WithSum({"\xff\xfe\xfd", "\x00\x01", "\x80\x80\x80", "\x7f"})},
      {"a thousand frames", WithSum(many)},
  };
}

class ClientBadInputTest : public CloudTest {};

TEST_F(ClientBadInputTest, TheLoggerDropsDamagedCommandsAndStillAnswers) {
  ConnectBroker();
  const std::string info = Text(rtl::ProtocolBuffer::Encode(
      TgoLogCommandProtocol{LOG_COMMAND_CLIENT_INFO, {}}));
  for (const TDamage& damage : Damages("svc", info)) {
    SCOPED_TRACE(damage.name);
    broker.ReplyRaw(damage.wire);
    // Answers come in the order of the commands: a damaged request for the
    // client information that got through would be answered first.
    broker.SendCommand(LOG_COMMAND_PING);
    const TLogged reply = broker.Next();
    ASSERT_EQ(reply.Record.DataFormat, LOG_COMMAND_PING);
    EXPECT_EQ(Text(reply.Record.Data), "AllGood");
  }
  EXPECT_EQ(CloudLog::LoggerState(), TZMQState::Connected);
  CloudLog::Send("still logging", TgoLogLevel::Warning);
  EXPECT_EQ(broker.Next().Record.MessageText, "still logging");
}

TEST_F(ClientBadInputTest, AnOversizedFrameCostsTheConnectionWhichIsMadeAgain) {
  using namespace std::chrono_literals;
  ConnectBroker();
  LogLines log;
  // Refused before it is read in: the client never holds it. ZeroMQ ends
  // the connection for good; the client makes a fresh one.
  broker.ReplyRaw(WithSum(
      {"", "\x05", "svc", OversizedFrame(TgoCloudLogger::MaxCommandFrameSize)}));
  ASSERT_TRUE(log.WaitFor("Error! Connection to broker ended for good - connecting again", 20s));
  CloudLog::Send("after", TgoLogLevel::Warning);
  EXPECT_EQ(broker.Next().Record.MessageText, "after");
  broker.SendCommand(LOG_COMMAND_PING);
  EXPECT_EQ(Text(broker.ReplyTo(LOG_COMMAND_PING).Record.Data), "AllGood");
}

class BrokerBadInputTest : public testing::Test {
 protected:
  void SetUp() override {
    FEndpoint = "tcp://127.0.0.1:" + std::to_string(broker::test::FreePort());
    ASSERT_TRUE(FBroker.Start(FEndpoint));
  }

  broker::test::TCapturedOutput FOutput;
  broker::TClientTable FClients;
  broker::TLogBroker FBroker{FOutput, FClients};
  std::string FEndpoint;
};

TEST_F(BrokerBadInputTest, TheBrokerDropsDamagedMessagesAndTakesTheNextRecord) {
  const std::string damaged =
      Text(rtl::ProtocolBuffer::Encode(broker::test::LogRecord("damaged")));
  int round = 0;
  for (const TDamage& damage : Damages("svc", damaged)) {
    SCOPED_TRACE(damage.name);
    // A client that sends damage, then a good record.
    RawPeer client(ZMQ_DEALER);
    client.Connect(FEndpoint);
    client.Send(damage.wire);
    const std::string text = "good record " + std::to_string(++round);
    const std::string record = Text(rtl::ProtocolBuffer::Encode(broker::test::LogRecord(text)));
    client.Send(WithSum({"", "\x05", "svc", record}));
    ASSERT_TRUE(FOutput.WaitFor(": " + text + "\n")) << FOutput.Text();
  }
  // A damaged record that got through would have been printed before the
  // good one behind it.
  EXPECT_EQ(FOutput.Text().find("damaged"), std::string::npos) << FOutput.Text();
  EXPECT_EQ(FBroker.State(), TZMQState::Connected);
}

// Watches a raw socket for the loss of its connection to its peer.
class TDisconnectWatch {
 public:
  explicit TDisconnectWatch(RawPeer& APeer) : FPeer(APeer) {
    static int watches = 0;
    const std::string endpoint = "inproc://faults-watch-" + std::to_string(++watches);
    zmq_socket_monitor(FPeer.Socket(), endpoint.c_str(), ZMQ_EVENT_DISCONNECTED);
    FEvents = zmq_socket(FPeer.Context(), ZMQ_PAIR);
    const int timeout = 10000, linger = 0;
    zmq_setsockopt(FEvents, ZMQ_RCVTIMEO, &timeout, sizeof(timeout));
    zmq_setsockopt(FEvents, ZMQ_LINGER, &linger, sizeof(linger));
    zmq_connect(FEvents, endpoint.c_str());
  }
  ~TDisconnectWatch() {
    zmq_close(FEvents);
    zmq_socket_monitor(FPeer.Socket(), nullptr, 0);
  }
  // False when no disconnection is reported within the receive time-out.
  bool Disconnected() {
    char event[6], address[256];
    return zmq_recv(FEvents, event, sizeof(event), 0) == int(sizeof(event)) &&
           zmq_recv(FEvents, address, sizeof(address), 0) >= 0;
  }

 private:
  RawPeer& FPeer;
  void* FEvents;
};

TEST_F(BrokerBadInputTest, AClientSendingAnOversizedFrameIsCutOffAndComesBack) {
  RawPeer client(ZMQ_DEALER);
  client.Connect(FEndpoint);
  const std::string before = Text(rtl::ProtocolBuffer::Encode(broker::test::LogRecord("before")));
  client.Send(WithSum({"", "\x05", "svc", before}));
  ASSERT_TRUE(FOutput.WaitFor(": before\n")) << FOutput.Text();

  // Dropped before it is read in: the broker never holds it.
  TDisconnectWatch watch(client);
  client.Send(WithSum({"", "\x05", "svc", OversizedFrame(broker::TLogBroker::MaxFrameSize)}));
  ASSERT_TRUE(watch.Disconnected());
  const std::string after = Text(rtl::ProtocolBuffer::Encode(broker::test::LogRecord("after")));
  client.Send(WithSum({"", "\x05", "svc", after}));
  ASSERT_TRUE(FOutput.WaitFor(": after\n")) << FOutput.Text();
  EXPECT_EQ(FOutput.Text().find("undecodable"), std::string::npos) << FOutput.Text();
}

}  // namespace
}  // namespace wisp::test

namespace wisp::test {
namespace {

// Frames each within the size, but together over it: the broker lets each go
// as it comes and keeps the connection; the record behind them arrives.
TEST(BrokerOversizedMessage, FramesTogetherOverTheSizeAreDroppedAsTheyCome) {
  const int64_t limit = 4 << 20;
  broker::test::TCapturedOutput output;
  broker::TClientTable clients;
  broker::TLogBroker broker{output, clients};
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(broker::test::FreePort());
  ASSERT_TRUE(broker.Start(endpoint, limit));
  RawPeer client(ZMQ_DEALER);
  client.Connect(endpoint);
  const std::string record = Text(rtl::ProtocolBuffer::Encode(broker::test::LogRecord("too big")));
  Frames frames{"", "\x05", "svc"};
  for (int i = 0; i < 12; ++i) frames.push_back(std::string(limit / 2, 'f'));
  frames.push_back(record);
  client.Send(WithSum(frames));
  const std::string after = Text(rtl::ProtocolBuffer::Encode(broker::test::LogRecord("after")));
  client.Send(WithSum({"", "\x05", "svc", after}));
  ASSERT_TRUE(output.WaitFor(": after\n")) << output.Text();
  EXPECT_EQ(output.Text().find("too big"), std::string::npos) << output.Text();
  EXPECT_EQ(broker.State(), TZMQState::Connected);
}

}  // namespace
}  // namespace wisp::test
