// Connecting, the information text and broker commands.

#include <regex>

#include <nlohmann/json.hpp>

#include "device/libloginfo.h"
#include "rtl/Files.h"
#include "rtl/MessageManager.h"
#include "rtl/SysInfo.h"
#include "rtl/Text.h"

#include "tests/client/ClientFixture.h"

namespace wisp::testing {
namespace {

using InitTest = ClientTest;

// Splits text into lines that each end in CR LF. A tail without CR LF fails the test and is
// dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    if (end == std::string::npos) break;
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// Init with all three arguments builds the URI from server and port, makes both the facade's
// defaults, raises the level to Info and connects. The host is then told of the connected notice
// at Error with data format -1, followed by the information text at FYI.
TEST_F(InitTest, InitConnectsThenIntroducesTheClient) {
  logtest->Init("localhost", "svc", 7400);
  EXPECT_EQ(logtest->LogURI(), "tcp://localhost:7400");
  EXPECT_EQ(logtest->server(), "localhost");
  EXPECT_EQ(logtest->service(), "svc");
  EXPECT_EQ(CloudLog::DefaultBroker(), "tcp://localhost:7400");
  EXPECT_EQ(CloudLog::DefaultService(), "svc");
  EXPECT_EQ(CloudLog::LogLevel(), TgoLogLevel::Info);
  EXPECT_TRUE(logtest->Enabled());
  EXPECT_TRUE(logtest->Connected());
  EXPECT_EQ(logtest->State(), TZMQState::Connected);
  EXPECT_GT(logtest->Clientid(), 0.0);
  EXPECT_GT(double(Watcher->msgwatch()->connected()), 0.0);

  const auto lines = sent.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Msg, "connected");
  EXPECT_EQ(lines[0].Level, "Error");
  EXPECT_EQ(lines[0].Service, "svc");
  EXPECT_EQ(lines[0].DataFormat, -1);
  EXPECT_EQ(lines[1].Msg, logtest->InfoStr());
  EXPECT_EQ(lines[1].Level, "");  // FYI has no level text
  EXPECT_EQ(lines[1].DataFormat, 0);
  EXPECT_EQ(ClientInfoText(), logtest->InfoStr());
}

TEST_F(InitTest, ShortFormsUseServiceTestAndTheDefaultBroker) {
  // The test main points the default broker (WISP_BROKER) at a free port.
  const TBrokerAddress broker = DefaultBrokerAddress();
  // The port must differ from DefaultBrokerPort, or the test could not tell whether the override
  // was used.
  ASSERT_NE(broker.Port, DefaultBrokerPort);
  logtest->Init("127.0.0.2");
  EXPECT_EQ(logtest->LogURI(), "tcp://127.0.0.2:" + std::to_string(broker.Port));
  EXPECT_EQ(logtest->service(), "test");
  // With no arguments, server and port both come from the default broker, and the service is again
  // "test".
  logtest->Init();
  EXPECT_EQ(logtest->LogURI(), BrokerEndpoint(broker));
  EXPECT_EQ(CloudLog::DefaultService(), "test");
}

TEST_F(InitTest, InformationTextLines) {
  logtest->InitNoInfo("127.0.0.3", "test", 7337);
  const auto lines = Lines(logtest->InfoStr());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(!n=.+ \(.*\))")));
  EXPECT_EQ(lines[1], "cpu=" + rtl::ComputerName());
  EXPECT_EQ(lines[2], "user=" + rtl::UserName());
  EXPECT_EQ(lines[3], "exe=" + rtl::ExecutablePath());

  // With the device record, its key=value lines follow the four, in the
  // record's member order, NetCards left out.
  logtest->disConnect();
  logtest->SetnoInfo(false);
  std::vector<std::string> keys;
  for (const std::string& line : Lines(logtest->InfoStr())) keys.push_back(line.substr(0, line.find('=')));
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "!n", "cpu", "user", "exe", "AppEXE", "AppName", "AppVer", "Custom1", "Custom2",
                      "DeviceBattery", "DeviceHeight", "DeviceHostName", "DeviceID", "DeviceIP",
                      "DeviceIPs", "DeviceMAC", "DeviceModel", "DeviceName", "DeviceOS",
                      "DeviceOSVersion", "DeviceScale", "DeviceScreenCount", "DeviceScreenSize",
                      "DeviceUser", "DeviceVendor", "DeviceWidth", "DevPlatform"}));
}

// SetInfoStr sets the text that both GetInfoStr and ClientInfoText return until disConnect
// discards it. Disconnecting also disables the client and zeroes its client id.
TEST_F(InitTest, InformationTextIsCachedUntilDisconnect) {
  logtest->SetInfoStr("cached text");
  EXPECT_EQ(logtest->GetInfoStr(), "cached text");
  EXPECT_EQ(ClientInfoText(), "cached text");

  logtest->Init("127.0.0.3");
  logtest->disConnect();
  EXPECT_FALSE(logtest->Connected());
  EXPECT_FALSE(logtest->Enabled());
  EXPECT_EQ(logtest->Clientid(), 0.0);
  EXPECT_EQ(logtest->GetInfoStr().rfind("!n=", 0), 0u);

  // A later Init connects again.
  logtest->Init("127.0.0.3");
  EXPECT_TRUE(logtest->Connected());
  EXPECT_TRUE(logtest->Enabled());
}

class TFailingHost : public rtl::TObject {
 public:
  // Throws from the facade's sent notification so that Init fails part-way.
  void OnSent(const std::string&, TgoLogLevel, const std::string&, std::int32_t,
              const std::vector<std::uint8_t>&) {
    throw rtl::Exception("broker gone");
  }
};

TEST_F(InitTest, AFailingInitIsShownAndDoesNotRaise) {
  TFailingHost host;
  CloudLog::SetOnMessageSent(TgoMessageSentEvent(&host, &TFailingHost::OnSent));
  // Init catches the failure and shows it through the UI services instead of raising.
  EXPECT_NO_THROW(logtest->Init("127.0.0.3"));
  ASSERT_FALSE(rtl::HeadlessUIServices()->Messages().empty());
  EXPECT_EQ(rtl::HeadlessUIServices()->Messages().back(), "Wisp init failed broker gone");
  // Steps before the failure stay done; those after it did not run.
  EXPECT_EQ(CloudLog::DefaultBroker(),
            "tcp://127.0.0.3:" + std::to_string(DefaultBrokerAddress().Port));
  // The level is still Warning, so the raise to Info in Init comes after the send that failed.
  EXPECT_EQ(CloudLog::LogLevel(), TgoLogLevel::Warning);
}

TEST_F(InitTest, DeviceSummaryAndDeveloperMachines) {
  const std::string info = logtest->GetDeviceInfo();
  EXPECT_TRUE(std::regex_match(
      info, std::regex(R"(Ver:  \S+ \S+ Version: \d+\.\d+\.\d+, Device: .+ \(.*\))")))
      << info;
  // cpu is the upper-cased computer name, so a lower-case Dev line still matches.
  EXPECT_EQ(logtest->cpu(), rtl::UpperCase(rtl::ComputerName()));

  // Lines of Dev are compared without regard to case.
  tlogtest client(true);
  client.Dev()->Add(rtl::LowerCase(client.cpu()));
  EXPECT_TRUE(client.isDev());
}

TEST_F(InitTest, NewInfoSendsTheDeviceRecordAsJson) {
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  // NewInfo sends the device record as JSON text, which needs the Info level set above.
  logtest->NewInfo();
  const auto lines = sent.Lines();
  ASSERT_EQ(lines.size(), 1u);
  const auto record = nlohmann::json::parse(lines[0].Msg);
  EXPECT_EQ(record.at("DeviceOS"), "Linux");
  EXPECT_EQ(record.at("DeviceName"), rtl::ComputerName());
}

namespace {
// Screens that cannot be asked: the record cannot be rendered.
class TNoScreens : public rtl::THeadlessUIServices {
 public:
  std::vector<rtl::TDisplay> Displays() override { throw rtl::Exception("no screen service"); }
};
}  // namespace

TEST_F(InitTest, NewInfoReportsAFailedRenderingAsAnError) {
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  logtest->NewInfo();  // a good rendering first: its JSON must not be sent again
  sent.Clear();
  // Swaps in screens that throw so that rendering fails, then restores the earlier services before
  // any check can end the test.
  auto previous = rtl::SetUIServices(std::make_shared<TNoScreens>());
  logtest->NewInfo();
  rtl::SetUIServices(previous);
  const auto lines = sent.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Level, "Error");
  EXPECT_NE(lines[0].Msg.find("no screen service"), std::string::npos) << lines[0].Msg;
  // The device record keeps the failure text as its parse error.
  EXPECT_NE(DeviceInfo->ParseError(), "");
}

TEST_F(InitTest, EnableWatchesSubscribesToLiveWatchRequests) {
  auto& bus = rtl::TMessageManager::DefaultManager();
  // Counted relative to the current listeners, since others may already be subscribed.
  const int before = bus.ListenerCount(typeid(TgoLiveWatchesMessage));
  logtest->SetEnableWatches(true);
  EXPECT_EQ(bus.ListenerCount(typeid(TgoLiveWatchesMessage)), before + 1);
  EXPECT_TRUE(LogConfig->WatchesEnabled());
  TgoLiveWatchesMessage request;
  bus.SendMessage(nullptr, request);  // the watcher never ran: nothing to add
  EXPECT_TRUE(request.GetWatches().empty());
  // Turning watches off removes the subscription that turning them on added.
  logtest->SetEnableWatches(false);
  EXPECT_EQ(bus.ListenerCount(typeid(TgoLiveWatchesMessage)), before);
}

TEST_F(InitTest, RunClientReportsAMissingViewer) {
  // Skipped where a viewer exists at FixedViewerPath, because RunClient would then not take the
  // missing-viewer path.
  if (rtl::FileExists(FixedViewerPath)) GTEST_SKIP() << "a viewer is installed";
  EXPECT_FALSE(logtest->RunClient());
  EXPECT_EQ(rtl::HeadlessUIServices()->Messages().back(), "Cannot find client");
}

// ---- Broker commands ----

class CommandTest : public ClientTest {
 protected:
  // Broker commands go through the newest tlogtest, so this client is created last. Its first send
  // creates the cloud logger whose command handler the tests call, and its notifications are
  // recorded as well.
  void SetUp() override {
    ClientTest::SetUp();
    client = std::make_unique<tlogtest>(true);  // created last: takes the commands
    client->SetonLogSent(tLogTestSend(&sent, &TSentRecorder::OnSent));
    CloudLog::SetLogLevel(TgoLogLevel::Info);
    client->Send("first message creates the cloud logger");
    ASSERT_NE(CloudLog::Logger(), nullptr);
    sent.Clear();
  }
  // The client is destroyed before the fixture's TearDown resets the shared state.
  void TearDown() override {
    client.reset();
    ClientTest::TearDown();
  }
  // Calls the cloud logger's command handler directly, with the reply preset to "All Good", and
  // returns whatever the handler leaves in it.
  std::string Command(const std::string& cmd) {
    std::string reply = "All Good";
    TgoCloudLogger* logger = CloudLog::Logger();
    logger->onTolmCmd()(logger, cmd, reply);
    return reply;
  }
  std::unique_ptr<tlogtest> client;
};

TEST_F(CommandTest, QuitInAnyCaseTerminates) {
  // quit matches in any case. Each command is first logged as "CommandIn" plus the command, then
  // ends in exactly one terminate request.
  for (const char* cmd : {"quit", "QuIt"}) {
    rtl::HeadlessUIServices()->Reset();
    sent.Clear();
    EXPECT_EQ(Command(cmd), "All Good");
    EXPECT_EQ(sent.Messages(),
              (std::vector<std::string>{std::string("CommandIn ") + cmd, "Application.Terminate"}));
    EXPECT_EQ(rtl::HeadlessUIServices()->TerminateRequests(), 1);
  }
}

TEST_F(CommandTest, InitSendsTheInformationText) {
  Command("INIT");
  EXPECT_EQ(sent.Messages(), (std::vector<std::string>{"CommandIn INIT", client->InfoStr()}));
  EXPECT_EQ(rtl::HeadlessUIServices()->TerminateRequests(), 0);
}

TEST_F(CommandTest, OtherCommandsAreOnlyLogged) {
  // Only the whole word quit is acted on; with extra text it is just logged.
  Command("quit now");
  EXPECT_EQ(sent.Messages(), (std::vector<std::string>{"CommandIn quit now"}));
  EXPECT_EQ(rtl::HeadlessUIServices()->TerminateRequests(), 0);
}

}  // namespace
}  // namespace wisp::testing
