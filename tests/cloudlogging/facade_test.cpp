// The facade end to end: what a log call puts on the wire.

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "rtl/Classes.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/StringList.h"
#include "rtl/SysInfo.h"
#include "cloudlogging/x.CloudLogging.Defaults.h"
#include "mq/ZMQ.Certificate.h"
#include "tests/cloudlogging/CloudKit.h"
#include "tests/support/FreeBroker.h"

namespace wisp::test {
namespace {

// Registered with RTL_CLASS so its class name appears in method-entry texts as TButton(Name).
class TButton : public rtl::TComponent {
  RTL_CLASS(TButton, rtl::TComponent)
 public:
  using rtl::TComponent::TComponent;
};
RTL_DESCRIBE(TButton, "facade_test") {}

class TPlain : public rtl::TObject {
  RTL_CLASS(TPlain, rtl::TObject)
};
RTL_DESCRIBE(TPlain, "facade_test") {}

using FacadeTest = CloudTest;

TEST(DefaultBroker, ComesFromWispBrokerOrTheLoopbackDefault) {
  const struct {
    const char* Text;
    std::optional<TBrokerAddress> Address;
  } cases[] = {
      {"broker.example:7400", TBrokerAddress{"broker.example", 7400}},
      {"tcp://10.1.2.3:1", TBrokerAddress{"10.1.2.3", 1}},
      {"[::1]:65535", TBrokerAddress{"::1", 65535}},
      {"tcp://[fe80::1]:7337", TBrokerAddress{"fe80::1", 7337}},
      {"host", std::nullopt},
      {"host:", std::nullopt},
      {":7337", std::nullopt},
      {"host:0", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:73a", std::nullopt},
      {"::1:7337", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseBrokerAddress(c.Text), c.Address) << c.Text;
  // The endpoint text puts IPv6 hosts back in brackets.
  EXPECT_EQ(BrokerEndpoint({"::1", 9}), "tcp://[::1]:9");

  {
    // The variable holds text that does not parse, so the default falls back to loopback and
    // DefaultBrokerPort instead of failing.
    TScopedBroker pointed("not an address");
    EXPECT_EQ(DefaultBrokerAddress(), (TBrokerAddress{"127.0.0.1", DefaultBrokerPort}));
  }
  TScopedBroker pointed("127.0.0.9:7410");
  EXPECT_EQ(DefaultBrokerAddress(), (TBrokerAddress{"127.0.0.9", 7410}));
}

// From a file: a missing file gives an empty key, and a file holding a key and newline gives the
// key alone. Other content gives a text naming the file, which is kept rather than dropped.
TEST(DefaultBroker, TheKeyComesFromWispBrokerKeyOrAFileAndAnUnusableOneIsKept) {
  {
    // Kept as given: a wrong key fails the link visibly, never goes plain.
    TScopedBroker given("not a key", BrokerKeyVariable);
    EXPECT_EQ(DefaultBrokerKey(), "not a key");
  }
  // The process id in the folder name keeps parallel test processes apart.
  const std::string folder = std::filesystem::temp_directory_path() /
                             ("wisp-key-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // A freshly made certificate's public text is a well-formed key to store in the file.
  const std::string key = TZCertificate().PublicTxt();
  std::ofstream(folder + "/bare") << key << "\n";
  std::ofstream(folder + "/garbage") << "{\"curve\": {}}";
  EXPECT_EQ(BrokerKeyFromFile(folder + "/none"), "");
  EXPECT_EQ(BrokerKeyFromFile(folder + "/bare"), key);
  EXPECT_EQ(BrokerKeyFromFile(folder + "/garbage"), "unusable key in " + folder + "/garbage");
  std::filesystem::remove_all(folder);
}

// Initialize runs while the broker variable points at the local broker, and the later sends still
// reach it, so the address is taken at Initialize.
TEST_F(FacadeTest, BeforeConnectWarningsGoToTheDefaultBroker) {
  TLogBroker local;
  local.BindAny();
  {
    TScopedBroker pointed(local.Endpoint());
    CloudLog::Initialize();
  }
  // The Info send is expected to create no logger. The Warning that follows creates one, under
  // service "Default".
  CloudLog::Send("dropped", TgoLogLevel::Info);
  EXPECT_EQ(CloudLog::Logger(), nullptr);

  CloudLog::Send("kept", TgoLogLevel::Warning);
  ASSERT_NE(CloudLog::Logger(), nullptr);
  EXPECT_EQ(CloudLog::Logger()->Broker(), local.Endpoint());
  const TLogged got = local.Next();
  EXPECT_EQ(got.Service, "Default");
  EXPECT_EQ(got.Record.MessageText, "kept");
  EXPECT_EQ(got.Record.Level, TgoLogLevel::Warning);
}

// Connect is expected to send a "connected" notice at Error level with DataFormat -1 and no data
// before any message.
TEST_F(FacadeTest, ConnectSendsTheNoticeThenMessagesToItsService) {
  broker.BindAny();
  CloudLog::Connect(broker.Endpoint(), "svc");
  CloudLog::Send("hello", TgoLogLevel::Warning);

  const TLogged notice = broker.Next();
  EXPECT_EQ(notice.Service, "svc");
  EXPECT_EQ(notice.Record.MessageText, "connected");
  EXPECT_EQ(notice.Record.Level, TgoLogLevel::Error);
  EXPECT_EQ(notice.Record.DataFormat, -1);
  EXPECT_TRUE(notice.Record.Data.empty());

  const TLogged msg = broker.Next();
  EXPECT_EQ(msg.Service, "svc");
  const TgoLogMessageProtocol& r = msg.Record;
  EXPECT_EQ(r.MessageText, "hello");
  EXPECT_EQ(r.DataFormat, 0);
  EXPECT_EQ(r.ProcessId, uint32_t(getpid()));
  EXPECT_EQ(r.ThreadId, uint32_t(rtl::CurrentThreadId()));
  EXPECT_EQ(r.AppName, "test_cloudlogging");  // this executable
  EXPECT_EQ(r.ClientID, CloudLog::GetClientID());
  // Time stamps count days, so 1.0 / 24 / 60 is one minute.
  EXPECT_LT(std::fabs(r.TimeStamp - double(rtl::Now())), 1.0 / 24 / 60);
  EXPECT_EQ(r.LogClass, "");
  EXPECT_TRUE(r.MessageData.empty());
}

TEST_F(FacadeTest, FiveFramesWithTheChecksumOfCommandServiceAndRecord) {
  broker.BindAny();
  CloudLog::Connect(broker.Endpoint(), "svc");
  // Frames: routing identity, empty delimiter, command byte 5, service, encoded record, then the
  // checksum.
  Frames wire = broker.ReceiveRaw();  // routing identity first
  ASSERT_EQ(wire.size(), 6u);
  EXPECT_EQ(wire[1], "");
  EXPECT_EQ(wire[2], "\x05");
  EXPECT_EQ(wire[3], "svc");
  // The checksum covers command, service and record joined in that order and is sent as four
  // little-endian bytes.
  EXPECT_EQ(wire[5], LE32(ReferenceMurmur2A(wire[2] + wire[3] + wire[4])));
  TgoLogMessageProtocol r;
  rtl::ProtocolBuffer::Decode(Bytes(wire[4]), r);
  EXPECT_EQ(r.MessageText, "connected");
}

TEST_F(FacadeTest, TypedSendsAndTheirTexts) {
  ConnectBroker();
  rtl::TStringList list;
  list.AddStrings(std::vector<std::string>{"a", "b c", ""});
  const uint8_t raw[] = {1, 0, 255};
  const TgoLogLevel W = TgoLogLevel::Warning;

  // Each value is sent as "name = value". Booleans appear as True and False, and doubles use the
  // decimal separator in force at the call.
  CloudLog::Send("A", 42, W);
  CloudLog::Send("A", true, W);
  CloudLog::Send("A", false, W);
  CloudLog::Send("A", "text", W);
  CloudLog::Send("A", 1.5, W);
  {
    rtl::TDecimalSeparatorScope comma(',');
    CloudLog::Send("A", 0.25, W);
  }
  CloudLog::Send("%d-%s", {7, "z"}, W);
  // A string list goes out with DataFormat 1 and its comma text as data. Byte buffers use
  // DataFormat 2, and an empty vector is still sent.
  CloudLog::Send("L", &list, W);
  CloudLog::Send("B", std::vector<uint8_t>{}, W);
  CloudLog::Send("P", raw, 3, W);
  // None of these leave.
  CloudLog::Send("below", 1, TgoLogLevel::Info);
  CloudLog::Send("nil list", static_cast<const rtl::TStrings*>(nullptr), W);
  CloudLog::Send("nil pointer", static_cast<const void*>(nullptr), 3, W);
  CloudLog::Send("no size", raw, 0, W);
  CloudLog::Send("end", W, "other", "TMine", {9});

  struct Expect {
    std::string Text;
    int32_t Format;
    std::vector<uint8_t> Data;
  };
  // The dropped sends leave no gap, so "end" is the message right after "P".
  const Expect expected[] = {
      {"A = 42", 0, {}},        {"A = True", 0, {}},
      {"A = False", 0, {}},     {"A = text", 0, {}},
      {"A = 1.5", 0, {}},       {"A = 0,25", 0, {}},
      {"7-z", 0, {}},           {"L", 1, Bytes("a,\"b c\",")},
      {"B", 2, {}},             {"P", 2, {1, 0, 255}},
  };
  for (const Expect& e : expected) {
    const TLogged got = broker.Next();
    EXPECT_EQ(got.Record.MessageText, e.Text);
    EXPECT_EQ(got.Record.DataFormat, e.Format) << e.Text;
    EXPECT_EQ(got.Record.Data, e.Data) << e.Text;
    EXPECT_EQ(got.Service, "svc");
  }
  const TLogged last = broker.Next();
  EXPECT_EQ(last.Record.MessageText, "end");
  EXPECT_EQ(last.Service, "other");
  EXPECT_EQ(last.Record.LogClass, "TMine");
  EXPECT_EQ(last.Record.MessageData, std::vector<uint8_t>{9});
}

TEST_F(FacadeTest, MethodEntryAndExitTextsPassAnyMinimumLevel) {
  ConnectBroker();
  // Entry and exit messages still arrive at raw levels 4 and 5 although the minimum is Error.
  CloudLog::SetLogLevel(TgoLogLevel::Error);
  rtl::TComponent form;
  auto* button = new TButton(&form);  // the owner frees it
  button->SetName("Button1");
  TPlain plain;

  CloudLog::EnterMethod(button, "Click");
  CloudLog::ExitMethod(button, "Click");
  CloudLog::EnterMethod(&plain, "Run");
  CloudLog::EnterMethod(nullptr, "Alone");
  CloudLog::ExitMethod("Bare");

  // A named component gives Class(Name).Method, a plain object Class.Method, and null or no object
  // the method name alone.
  const std::pair<std::string, int> expected[] = {{"TButton(Button1).Click", 4},
                                                  {"TButton(Button1).Click", 5},
                                                  {"TPlain.Run", 4},
                                                  {"Alone", 4},
                                                  {"Bare", 5}};
  for (const auto& [text, level] : expected) {
    const TLogged got = broker.Next();
    EXPECT_EQ(got.Record.MessageText, text);
    EXPECT_EQ(int(got.Record.Level), level) << text;
    EXPECT_EQ(got.Record.DataFormat, 0);
  }
}

// The client id is 0 before any connection, set to creation time plus process id on connect, and
// back to 0 with no logger after Disconnect.
TEST_F(FacadeTest, ClientIdIsCreationTimePlusProcessId) {
  EXPECT_EQ(CloudLog::GetClientID(), 0.0);
  ConnectBroker();
  const double expected = double(rtl::Now()) + double(rtl::ProcessId());
  EXPECT_NEAR(CloudLog::GetClientID(), expected, 1.0 / 24 / 60);
  CloudLog::Disconnect();
  EXPECT_EQ(CloudLog::GetClientID(), 0.0);
  EXPECT_EQ(CloudLog::Logger(), nullptr);
}

// Counts the loggers the facade creates.
class TCreations : public rtl::TObject {
 public:
  // Sender is expected to be null. The count is atomic because any of the sending threads may run
  // the handler.
  void Created(rtl::TObject* sender, TgoCloudLogger* ALogger) {
    EXPECT_EQ(sender, nullptr);
    EXPECT_NE(ALogger, nullptr);
    ++count;
  }
  std::atomic<int> count{0};
};

TEST_F(FacadeTest, FirstMessagesFromSeveralThreadsMakeOneLogger) {
  // Disconnect drops the logger but keeps the broker address, so the first sends below must create
  // a new logger.
  ConnectBroker();  // points the facade at the test broker
  CloudLog::Disconnect();
  const TgoLoggerCreatedEvent saved = CloudLog::OnLoggerCreated();
  TCreations creations;
  CloudLog::SetOnLoggerCreated(TgoLoggerCreatedEvent(&creations, &TCreations::Created));

  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&go, i] {
      while (!go.load()) std::this_thread::yield();
      CloudLog::Send("from " + std::to_string(i), TgoLogLevel::Warning);
    });
  // The threads spin until this store, so their first sends overlap and race to create the logger.
  go = true;
  for (auto& t : threads) t.join();
  // The previous handler is restored before the checks, so a failing check cannot leave this local
  // handler installed.
  CloudLog::SetOnLoggerCreated(saved);

  EXPECT_EQ(creations.count.load(), 1);
  std::set<std::string> texts;
  std::set<uint32_t> threadIds;
  for (int i = 0; i < 4; ++i) {
    const TLogged got = broker.Next();
    texts.insert(got.Record.MessageText);
    threadIds.insert(got.Record.ThreadId);
  }
  EXPECT_EQ(texts.size(), 4u);
  // Distinct thread ids show each record carries its sending thread, not the one that created the
  // logger.
  EXPECT_EQ(threadIds.size(), 4u);  // each carries its sender's thread
}

}  // namespace
}  // namespace wisp::test
