// The console: which client a typed command goes to, and what it prints.
#include <gtest/gtest.h>

#include "tests/broker/BrokerKit.h"
#include "tools/wisp-broker/Console.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;

// Stands in for the broker: it records each client number and command code instead of sending
// anything.
class TRecordingSender : public ICommandSender {
 public:
  void SendCommand(const TClientEntry& AClient, const TCommandRequest& ARequest) override {
    Sent.emplace_back(AClient.Number, ARequest.Command);
  }
  std::vector<std::pair<int, int32_t>> Sent;
};

class ConsoleTest : public testing::Test {
 protected:
  void See(const std::string& ARouting, const std::string& AApp, double AClientId) {
    // Registers a client under a routing id with service "svc" and pid 1. Seeing the same routing
    // id again refreshes that client rather than adding one.
    FClients.Seen(ARouting, TClientFacts{"svc", AApp, 1, AClientId, {}});
  }
  TCapturedOutput FOutput;
  TClientTable FClients;
  TRecordingSender FSender;
  TConsole FConsole{FOutput, FClients, FSender};
};

TEST_F(ConsoleTest, WithoutClientsNothingIsSent) {
  // Execute returns true to keep the console going, even when there is nowhere to send. Only exit
  // returns false.
  EXPECT_TRUE(FConsole.Execute("ping"));
  EXPECT_TRUE(FConsole.Execute("#3 ping"));
  EXPECT_TRUE(FSender.Sent.empty());
  EXPECT_EQ(FOutput.Text(), "!! no client has connected yet\n!! no client #3 (type clients for the list)\n");
}

TEST_F(ConsoleTest, CommandsGoToTheLatestClientUnlessOneIsChosen) {
  See("r1", "app", 1);
  See("r2", "tool", 2);
  FConsole.Execute("ping");
  FConsole.Execute("#1 info");
  FConsole.Execute("use 1");
  FConsole.Execute("watches");
  See("r2", "tool", 2);  // a newer message does not undo "use"
  FConsole.Execute("mem");
  FConsole.Execute("use");
  FConsole.Execute("cmd init");
  // Trace: ping goes to the latest client, #2 (-6). "#1 info" goes to #1 (-5). After "use 1",
  // watches (-3) and mem (-2) go to #1. A bare "use" sends "cmd init" (-4) back to the latest
  // client, #2.
  EXPECT_EQ(FSender.Sent, (std::vector<std::pair<int, int32_t>>{
                              {2, -6}, {1, -5}, {1, -3}, {1, -2}, {2, -4}}));
  const std::string text = FOutput.Text();
  EXPECT_NE(text.find("-> ping sent to #2 tool (pid 1)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("-- commands go to #1 app (pid 1)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("-- commands go to the latest client\n"), std::string::npos) << text;
}

TEST_F(ConsoleTest, ListsHelpsStopsAndExplainsMistakes) {
  See("r1", "app", 1);
  EXPECT_TRUE(FConsole.Execute("clients"));
  EXPECT_TRUE(FConsole.Execute("help"));
  EXPECT_TRUE(FConsole.Execute("use 5"));
  EXPECT_TRUE(FConsole.Execute("frobnicate"));
  EXPECT_TRUE(FConsole.Execute(""));
  // exit is the only line that ends the console. Mistakes and an empty line are reported and the
  // console goes on.
  EXPECT_FALSE(FConsole.Execute("exit"));
  const std::string text = FOutput.Text();
  EXPECT_NE(text.find("* #1  app  pid 1  service \"svc\"  1 message, last at "), std::string::npos)
      << text;
  EXPECT_NE(text.find("  cmd TEXT "), std::string::npos);
  EXPECT_NE(text.find("!! no client #5"), std::string::npos);
  EXPECT_NE(text.find("!! unknown command 'frobnicate'"), std::string::npos);
  EXPECT_TRUE(FSender.Sent.empty());
}

}  // namespace
}  // namespace wisp::broker
