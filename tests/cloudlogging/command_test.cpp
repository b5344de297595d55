// Broker commands end to end: the raw broker asks, the cloud logger answers.

#include "client/liblogtest.h"
#include "rtl/MessageManager.h"
#include "rtl/SysInfo.h"
#include "tests/cloudlogging/CloudKit.h"

namespace wisp::test {
namespace {

class CommandTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    ConnectBroker();  // the broker now knows the client's identity
  }
  // Sends a ping and returns everything received up to its reply.
  std::vector<TLogged> UpToPing() {
    broker.SendCommand(-6);
    std::vector<TLogged> all;
    for (int i = 0; i < 50; ++i) {
      all.push_back(broker.Next());
      if (all.back().Record.DataFormat == -6) return all;
    }
    ADD_FAILURE() << "no reply to ping";
    return all;
  }
};

TEST_F(CommandTest, PingAndInformationReplies) {
  SetClientInfoText("Ver: 1.0 on a test bench");
  // The reply goes to the service named in the command, here "asker"; the ping reply is at Error
  // with empty text and class and data "AllGood".
  broker.SendCommand(-6, {}, "asker");
  const TLogged ping = broker.ReplyTo(-6);
  EXPECT_EQ(ping.Service, "asker");
  EXPECT_EQ(ping.Record.Level, TgoLogLevel::Error);
  EXPECT_EQ(ping.Record.MessageText, "");
  EXPECT_EQ(ping.Record.LogClass, "");
  EXPECT_EQ(Text(ping.Record.Data), "AllGood");

  // Command -5 returns the client information text set at the start of the test.
  broker.SendCommand(-5);
  EXPECT_EQ(Text(broker.ReplyTo(-5).Record.Data), "Ver: 1.0 on a test bench");
}

// Answers custom commands itself.
class TCommandHost : public rtl::TObject {
 public:
  // Checks that the sender is the cloud logger itself, then answers with the command text prefixed
  // by "did ".
  void Command(rtl::TObject* sender, const std::string& acmd, std::string& r) {
    EXPECT_EQ(sender, static_cast<rtl::TObject*>(CloudLog::Logger()));
    r = "did " + acmd;
  }
};

TEST_F(CommandTest, CustomCommandsWithAndWithoutAHandler) {
  TgoCloudLogger* logger = CloudLog::Logger();
  ASSERT_NE(logger, nullptr);

  TCommandHost host;
  logger->SetonTolmCmd(tgoCommandInEvent(&host, &TCommandHost::Command));
  // Arguments of command -4 are zlib-compressed and so is the reply; without a handler the reply
  // is "All Good", with a space, unlike the ping's "AllGood".
  broker.SendCommand(-4, ZCompress(std::string("jump")));
  EXPECT_EQ(Text(ZDecompress(broker.ReplyTo(-4).Record.Data)), "did jump");

  logger->SetonTolmCmd(nullptr);
  broker.SendCommand(-4, ZCompress(std::string("anything")));
  EXPECT_EQ(Text(ZDecompress(broker.ReplyTo(-4).Record.Data)), "All Good");
}

TEST_F(CommandTest, QuitThroughTheLogClientEndsTheApplicationLoop) {
  // The log client attached its handler when the logger was created.
  ASSERT_TRUE(CloudLog::Logger()->onTolmCmd());
  // The log client's handler answers "quit" with "All Good" and asks the UI services to terminate
  // exactly once.
  broker.SendCommand(-4, ZCompress(std::string("quit")));
  EXPECT_EQ(Text(ZDecompress(broker.ReplyTo(-4).Record.Data)), "All Good");
  EXPECT_EQ(rtl::HeadlessUIServices()->TerminateRequests(), 1);
}

// The subscriber must run on the main thread; ReplyTo calls CheckSynchronize while waiting, which
// is what lets it run.
TEST_F(CommandTest, LiveWatchesAreGatheredOnTheMainThread) {
  const rtl::TThreadID main = rtl::CurrentThreadId();
  rtl::TThreadID ranOn = 0;
  const int id = rtl::TMessageManager::DefaultManager().SubscribeToMessage<TgoLiveWatchesMessage>(
      [&](rtl::TObject*, const TgoLiveWatchesMessage& m) {
        ranOn = rtl::CurrentThreadId();
        auto& request = const_cast<TgoLiveWatchesMessage&>(m);
        request.Add("Name", "value");
        request.Add("Count", 42, TgoWatchAlign::Right);
        request.Add("On", true);
        request.Add("Ratio", 2.5, 2, TgoWatchAlign::Center);
      });
  broker.SendCommand(-3);
  const TLogged reply = broker.ReplyTo(-3);  // runs the main thread's queue meanwhile
  rtl::TMessageManager::DefaultManager().Unsubscribe(id);

  EXPECT_EQ(ranOn, main);
  TgoLogLiveWatchesProtocol watches;
  rtl::ProtocolBuffer::Decode(reply.Record.Data, watches);
  // An Add without alignment comes out Left, a bool as "True", and 2.5 with two decimals as
  // "2.50".
  const std::vector<TgoLiveWatch> expected = {{"Name", "value", TgoWatchAlign::Left},
                                              {"Count", "42", TgoWatchAlign::Right},
                                              {"On", "True", TgoWatchAlign::Left},
                                              {"Ratio", "2.50", TgoWatchAlign::Center}};
  EXPECT_EQ(watches.Watches, expected);
}

TEST_F(CommandTest, InstancesWithoutSubscribersReportTheWorkingSet) {
  // With no arguments and no subscribers the reply holds no entries but still a positive allocated
  // byte count.
  broker.SendCommand(-2);
  TgoLogMemoryUsageProtocol usage;
  rtl::ProtocolBuffer::Decode(broker.ReplyTo(-2).Record.Data, usage);
  EXPECT_TRUE(usage.Entries.empty());
  EXPECT_GT(usage.AllocatedBytes, 0);
}

TEST_F(CommandTest, InstanceHandlesBecomeClassesOnlyWhenTheyAreClasses) {
  std::vector<rtl::TClass> seen;
  const int id = rtl::TMessageManager::DefaultManager().SubscribeToMessage<TgoGetInstancesMessage>(
      [&](rtl::TObject*, const TgoGetInstancesMessage& m) {
        seen = m.Classes();
        auto& request = const_cast<TgoGetInstancesMessage&>(m);
        for (rtl::TClass cls : m.Classes())
          if (cls) request.Protocol.Entries.push_back({cls->ClassName(), 0, 1, {{"one"}}});
      });
  const rtl::TClass logger = TgoCloudLogger::StaticClass();
  // Two values are sent: the logger's class pointer and 12345, which is no class; the subscriber
  // sees the class and nullptr, so one entry comes back.
  TgoHandleArray handles{{reinterpret_cast<uintptr_t>(logger), 12345}};
  broker.SendCommand(-2, rtl::ProtocolBuffer::Encode(handles));
  TgoLogMemoryUsageProtocol usage;
  rtl::ProtocolBuffer::Decode(broker.ReplyTo(-2).Record.Data, usage);
  rtl::TMessageManager::DefaultManager().Unsubscribe(id);

  EXPECT_EQ(seen, (std::vector<rtl::TClass>{logger, nullptr}));
  ASSERT_EQ(usage.Entries.size(), 1u);
  EXPECT_EQ(usage.Entries[0].ClassName, "TgoCloudLogger");
  EXPECT_EQ(usage.Entries[0].Instances[0].Caption, "one");
}

TEST_F(CommandTest, UnknownAndDamagedCommandsGetNoReplyAndHarmNothing) {
  LogLines lines;
  // An unknown command and a -4 whose arguments are not a zlib stream must produce no reply.
  broker.SendCommand(1000);
  broker.SendCommand(-4, Bytes("not a zlib stream"));
  // A command record with a field of wire type 3.
  broker.Command(ZMQCommand::Request, {"svc", std::string("\x0B", 1)});
  // No command frame at all: command 0, not answered.
  broker.Command(ZMQCommand::Request, {"svc"});

  // The ping works as a barrier: its reply arrives after the earlier commands have been dealt
  // with, so none of them may have answered.
  for (const TLogged& got : UpToPing()) {
    EXPECT_NE(got.Record.DataFormat, 1000);
    EXPECT_NE(got.Record.DataFormat, -4);
  }
  // Waits for exactly two log lines containing "ignored", one per damaged command.
  EXPECT_TRUE(WaitUntil([&] {
    int ignored = 0;
    for (const std::string& line : lines.Lines())
      if (line.find("ignored") != std::string::npos) ++ignored;
    return ignored == 2;  // the bad zlib stream and the bad wire type
  }));
  // Still at work afterwards.
  CloudLog::Send("still here", TgoLogLevel::Warning);
  EXPECT_EQ(broker.Next().Record.MessageText, "still here");
}

}  // namespace
}  // namespace wisp::test
