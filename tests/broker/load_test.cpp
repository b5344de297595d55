// Taking a load: the broker's --stats and --quiet, and wisp-send's stream.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/broker/BrokerKit.h"
#include "tests/broker/ProcessKit.h"
#include "tools/wisp-broker/Broker.h"
#include "tools/wisp-broker/Options.h"
#include "tools/wisp-broker/Stats.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;

TEST(BrokerOptions, StatsAndQuiet) {
  // Both are off by default, and -q is the same as --quiet.
  EXPECT_FALSE(ParseOptions({}).Stats);
  EXPECT_FALSE(ParseOptions({}).Quiet);
  const TBrokerOptions both = ParseOptions({"--stats", "-q", "--endpoint", "tcp://127.0.0.1:9"});
  // The flags combine with --endpoint without a parse error.
  EXPECT_TRUE(both.Stats && both.Quiet && both.Error.empty());
  EXPECT_TRUE(ParseOptions({"--quiet"}).Quiet);
  // Each flag must appear in the usage text.
  for (const char* word : {"--stats", "--quiet", "-q"})
    EXPECT_NE(UsageText().find(word), std::string::npos) << word;
}

TEST(BrokerStats, OneLineWithTheTotalAndEachClient) {
  TClientTable clients;
  // Only #1 is in the table, named alpha; #2 is shown by number alone.
  clients.Seen("id-a", TClientFacts{"svc", "alpha", 1, 1, {}});
  TReceiptStats stats;
  // With nothing counted the line still shows zero messages and 0 B.
  EXPECT_EQ(FormatStatsLine(stats.Take(), clients), "-- 1 s: 0 messages, 0 B");
  stats.Count(1, 600);
  stats.Count(1, 600);
  stats.Count(2, 1);
  // 600 + 600 + 1 = 1201 B is shown as 1.2 kB in total and #1's 1200 B as 1.2 kB; one message is
  // singular.
  EXPECT_EQ(FormatStatsLine(stats.Take(), clients),
            "-- 1 s: 3 messages, 1.2 kB; #1 alpha: 2 messages, 1.2 kB; #2: 1 message, 1 B");
  // 2500000 B is shown as 2.5 MB, in decimal units.
  stats.Count(1, 2500000);
  EXPECT_EQ(FormatStatsLine(stats.Take(), clients),
            "-- 1 s: 1 message, 2.5 MB; #1 alpha: 1 message, 2.5 MB")
      << "each line counts what came since the one before";
}

TEST(BrokerStats, AnIdleSecondPrintsNothing) {
  TCapturedOutput output;
  TClientTable clients;
  TReceiptStats stats;
  TStatsReporter reporter(output, stats, clients);
  // 1.3 s with nothing counted: the reporter prints no line for an idle second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_EQ(output.Text(), "");
  stats.Count(1, 10);
  // A single count brings the next report line.
  EXPECT_TRUE(output.WaitFor("-- 1 s: 1 message, 10 B; #1: 1 message, 10 B")) << output.Text();
}

TEST(BrokerStats, AQuietBrokerCountsEveryRequestAndPrintsOnlyClientsAndReplies) {
  TCapturedOutput output;
  TClientTable clients;
  TReceiptStats stats;
  // The broker runs in this process, writing to the captured output and the given client table.
  TLogBroker broker(output, clients);
  broker.SetQuiet(true);
  // The stats sink counts every message received, printed or not.
  broker.AddSink(stats);
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreePort());
  ASSERT_TRUE(broker.Start(endpoint));

  TRawClient client(endpoint);
  const TgoLogMessageProtocol record = LogRecord("not printed");
  TgoLogMessageProtocol reply = LogRecord("");
  reply.DataFormat = LOG_COMMAND_PING;
  reply.Data = {'A', 'l', 'l', 'G', 'o', 'o', 'd'};
  client.SendRecord("svc", record);
  client.SendRecord("svc", record);
  client.SendRecord("svc", reply);
  // The ping reply is printed even when quiet; it was sent last on the same connection, after both
  // records.
  ASSERT_TRUE(output.WaitFor("ping reply: AllGood")) << output.Text();

  const std::string text = output.Text();
  EXPECT_NE(text.find("-- client #1 connected: probe (pid 77)"), std::string::npos) << text;
  EXPECT_EQ(text.find("not printed"), std::string::npos) << text;
  const auto counts = stats.Take();
  ASSERT_EQ(counts.count(1), 1u);
  EXPECT_EQ(counts.at(1).Messages, 3u);
  // Delimiter, command, service and record of each.
  const uint64_t expected = 3 * (1 + 3) + 2 * rtl::ProtocolBuffer::Encode(record).size() +
                            rtl::ProtocolBuffer::Encode(reply).size();
  EXPECT_EQ(counts.at(1).Bytes, expected);
}

TEST(SendStream, WispSendLogsCountTextsOfSizeInOrderAndSaysWhatItSent) {
  // A raw ROUTER socket on a free port receives what wisp-send sends; the port is the text after
  // the last colon of its endpoint.
  wisp::test::RawPeer broker(ZMQ_ROUTER);
  const std::string endpoint = broker.BindAny();
  const std::string port = endpoint.substr(endpoint.rfind(':') + 1);
  // 20 messages of 40 bytes each, with the interval and wait given to wisp-send.
  TChildProcess client(WISP_SEND_EXE, {"--port", port, "--count", "20", "--interval", "2",
                                       "--size", "40", "--wait", "30"});
  std::vector<std::string> texts;
  while (texts.size() < 22) {  // "connected", the information text, the stream
    const Frames frames = broker.Receive();
    // Six frames: the routing id the ROUTER adds, then the five the client sends, of which frame 4
    // is the encoded record.
    ASSERT_EQ(frames.size(), 6u);
    TgoLogMessageProtocol record;
    rtl::ProtocolBuffer::Decode(frames[4].data(), frames[4].size(), record);
    texts.push_back(record.MessageText);
  }
  EXPECT_EQ(texts[0], "connected");
  for (int i = 1; i <= 20; ++i) {
    // "#1 " padded with dots to 40 bytes; it is texts[2], since index 0 is "connected" and index 1
    // the information text.
    std::string expected = "#" + std::to_string(i) + " ";
    expected.resize(40, '.');
    EXPECT_EQ(texts[size_t(i) + 1], expected);
  }
  EXPECT_TRUE(client.WaitFor("wisp-send: sent 20 messages of 40 bytes in ")) << client.Output();
  EXPECT_TRUE(client.WaitFor(", dropped 0\n")) << client.Output();
}

}  // namespace
}  // namespace wisp::broker
