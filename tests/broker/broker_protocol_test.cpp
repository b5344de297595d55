// The broker's end of the protocol against clients made with raw libzmq.
#include <gtest/gtest.h>

#include "tests/broker/BrokerKit.h"
#include "tools/wisp-broker/Broker.h"
#include "tools/wisp-broker/Commands.h"
#include "tools/wisp-broker/ShownData.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;

// Runs a broker inside the test process with captured output, and shares its client table so tests
// can read what it recorded.
class BrokerProtocolTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh free loopback port, so tests never share a broker endpoint.
    FEndpoint = "tcp://127.0.0.1:" + std::to_string(FreePort());
    // A failed bind here stops the test before its body runs.
    ASSERT_TRUE(FBroker.Start(FEndpoint));
  }

  // Sends a command typed on the console to the client with that number.
  void Command(int AClient, const std::string& ALine) {
    // A fatal assertion in a helper only returns from the helper, so a missing client skips the
    // send and the test goes on to fail at its own checks.
    const auto client = FClients.Find(AClient);
    ASSERT_TRUE(client);
    // The typed line is parsed and built into a request just as the console would do, then sent
    // straight through the broker, bypassing the console.
    FBroker.SendCommand(*client, BuildRequest(ParseCommandLine(ALine)));
  }

  TCapturedOutput FOutput;
  TClientTable FClients;
  // Declared after FOutput and FClients because members are built in declaration order, so the
  // broker receives references to objects that are already constructed.
  TLogBroker FBroker{FOutput, FClients};
  std::string FEndpoint;
};

TEST_F(BrokerProtocolTest, RecordsArePrintedAndTheirClientsNumbered) {
  TRawClient first(FEndpoint);
  first.SendRecord("svc", LogRecord("hello"));
  ASSERT_TRUE(FOutput.WaitFor("probe#1: hello")) << FOutput.Text();

  TRawClient second(FEndpoint);
  TgoLogMessageProtocol other = LogRecord("from the second", TgoLogLevel::FYI);
  other.AppName = "tool";
  other.ProcessId = 88;
  other.ClientID = 99;
  second.SendRecord("other", other);
  ASSERT_TRUE(FOutput.WaitFor("tool#2: from the second")) << FOutput.Text();

  const std::string text = FOutput.Text();
  // A client's "connected" line comes directly before its first record.
  EXPECT_NE(text.find("-- client #1 connected: probe (pid 77), service \"svc\"\n"
                      "12:00:00.000 Warning [TProbe] probe#1: hello\n"),
            std::string::npos)
      << text;
  // Level names are padded to the width of "Warning", so FYI is followed by five spaces.
  EXPECT_NE(text.find("-- client #2 connected: tool (pid 88), service \"other\"\n"
                      "12:00:00.000 FYI     [TProbe] tool#2: from the second\n"),
            std::string::npos)
      << text;
  ASSERT_EQ(FClients.List().size(), 2u);
  // Clients are numbered in the order they first send, so the latest one is #2.
  EXPECT_EQ(FClients.Latest()->Number, 2);
  EXPECT_EQ(FClients.Find(1)->Service, "svc");
}

TEST_F(BrokerProtocolTest, CommandsReachTheChosenClientOnItsService) {
  TRawClient first(FEndpoint);
  TRawClient second(FEndpoint);
  first.SendRecord("svc", LogRecord("one"));
  ASSERT_TRUE(FOutput.WaitFor("probe#1: one"));
  TgoLogMessageProtocol other = LogRecord("two");
  other.ClientID = 5;
  second.SendRecord("svc2", other);
  ASSERT_TRUE(FOutput.WaitFor("probe#2: two"));

  // "cmd quit" becomes a custom command whose arguments show as the text after "cmd".
  Command(1, "cmd quit");
  const Frames frames = first.Receive();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0], "");
  // The byte that starts a client's record frames also starts a command sent back to it.
  EXPECT_EQ(frames[1], std::string(1, '\x05'));
  EXPECT_EQ(frames[2], "svc");
  // The checksum is ReferenceMurmur2A over frames 1 to 3 joined together, written as 4
  // little-endian bytes. The empty delimiter is not covered.
  EXPECT_EQ(frames[4],
            wisp::test::LE32(wisp::test::ReferenceMurmur2A(frames[1] + frames[2] + frames[3])));
  TgoLogCommandProtocol command;
  rtl::ProtocolBuffer::Decode(frames[3].data(), frames[3].size(), command);
  EXPECT_EQ(command.Command, LOG_COMMAND_CUSTOM);
  EXPECT_EQ(ShowCommandText(command.Args), "quit");

  Command(2, "ping");
  const Frames ping = second.Receive();
  ASSERT_EQ(ping.size(), 5u);
  EXPECT_EQ(ping[2], "svc2");
  rtl::ProtocolBuffer::Decode(ping[3].data(), ping[3].size(), command);
  // A ping carries no arguments.
  EXPECT_EQ(command, (TgoLogCommandProtocol{LOG_COMMAND_PING, {}}));
}

TEST_F(BrokerProtocolTest, RepliesArePrintedDecoded) {
  TRawClient client(FEndpoint);
  TgoLogMessageProtocol reply = LogRecord("");
  reply.Level = TgoLogLevel::Error;
  reply.LogClass = "";
  reply.DataFormat = LOG_COMMAND_PING;
  reply.Data = {'A', 'l', 'l', 'G', 'o', 'o', 'd'};
  client.SendRecord("svc", reply);
  // A reply is labeled "Reply" whatever its Level (Error here), and an empty class prints as [].
  EXPECT_TRUE(FOutput.WaitFor("12:00:00.000 Reply   [] probe#1: ping reply: AllGood\n"))
      << FOutput.Text();
}

TEST_F(BrokerProtocolTest, BadInputIsReportedAndTheBrokerGoesOn) {
  TRawClient client(FEndpoint);
  // Each of these three malformed sends must leave the broker running. The good record sent after
  // them proves that it is.
  client.SendFrames({std::string(1, '\x05'), "svc", std::string(1, '\x0B')});  // truncated
  client.SendFrames({std::string(1, '\x05'), "svc"});                          // no record
  client.SendFrames({std::string(1, '\x07'), "svc", "x"});                      // not a request
  client.SendRecord("svc", LogRecord("still here"));
  ASSERT_TRUE(FOutput.WaitFor("probe#1: still here")) << FOutput.Text();
  const std::string text = FOutput.Text();
  EXPECT_NE(text.find("!! undecodable record from peer "), std::string::npos) << text;
  EXPECT_NE(text.find("!! request to service \"svc\" from peer "), std::string::npos) << text;
  // A first frame of 0x07 is reported by its number, as command 7.
  EXPECT_NE(text.find("!! ignored command 7 from peer "), std::string::npos) << text;
  // Only the good record made a client.
  EXPECT_EQ(FClients.List().size(), 1u);
}

}  // namespace
}  // namespace wisp::broker
