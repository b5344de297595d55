// The front: its messages are ordinary log records on the wire (text, level,
// log class), with the caller's place as message data, and a switched-off
// class or level costs no formatting.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <string>

#include "client/liblogtest.h"
#include "tests/cloudlogging/CloudKit.h"
#include "wisp/wisp.Log.h"

namespace front_test {
// An empty type that gives Logger::of a class to name its logger after, so the test can check for
// the qualified name "front_test::Gadget".
struct Gadget {};
}  // namespace front_test

namespace {

// Counts the calls to the Counted formatter below; FrontTest::SetUp sets it back to 0, so every
// test counts from zero.
std::atomic<int> formatted{0};

// Counts how often it is formatted.
struct Counted {};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
  // Each formatting bumps formatted before it writes "counted", so a count still at 0 after a call
  // shows the call formatted none of its arguments.
  auto format(const Counted&, fmt::format_context& ctx) const {
    ++formatted;
    return fmt::formatter<std::string_view>::format("counted", ctx);
  }
};

namespace wisp::test {
namespace {

class FrontTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    // Info is the lowest facade level these tests use (debug maps to it), so it lets every level
    // through.
    CloudLog::SetLogLevel(TgoLogLevel::Info);
    formatted = 0;
  }
  void TearDown() override {
    // The "front" class lives in the shared LogConfig; without switching it back on and lifting
    // its threshold, later tests would inherit what SwitchedOffClassesAndLowLevelsFormatNothing
    // left there.
    LogConfig->GetClass("front")->Setenable(true);
    LogConfig->GetClass("front")->SetMinLevelValue(NoMinLevel);
    CloudTest::TearDown();
  }
};

TEST_F(FrontTest, EachLevelIsARecordWithTheCallersPlace) {
  ConnectBroker();
  const Logger log("front");
  struct Case {
    void (*call)(const Logger&);
    TgoLogLevel level;
    std::string text;
  };
  // The line each call is written on travels in the message data.
  const int line = __LINE__ + 2;
  // Each lambda must stay on its own line, starting two lines below the __LINE__ above: case i is
  // expected at line + i. The levels show the mapping: debug to Info, info to FYI, warn to
  // Warning, error to Error.
  const Case cases[] = {
      {[](const Logger& l) { l.debug("{} + {} = {}", 1, 2, 3); }, TgoLogLevel::Info, "1 + 2 = 3"},
      {[](const Logger& l) { l.info("hello, {}!", "broker"); }, TgoLogLevel::FYI, "hello, broker!"},
      {[](const Logger& l) { l.warn("{:.2f}", 2.5); }, TgoLogLevel::Warning, "2.50"},
      {[](const Logger& l) { l.error("{:#x} {}", 255, std::string("x")); }, TgoLogLevel::Error,
       "0xff x"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    cases[i].call(log);
    const TgoLogMessageProtocol record = broker.Next().Record;
    EXPECT_EQ(record.MessageText, cases[i].text);
    EXPECT_EQ(record.Level, cases[i].level);
    EXPECT_EQ(record.LogClass, "front");
    EXPECT_EQ(record.DataFormat, 0);
    const std::string place = Text(record.MessageData);
    // rfind with position 0 only matches a prefix, so the place must begin with the file name,
    // line and a space; the function name follows, in the form CallerText gives.
    EXPECT_EQ(place.rfind("front_test.cpp:" + std::to_string(line + int(i)) + " ", 0), 0u)
        << place;
  }
}

TEST_F(FrontTest, ALoggerOfAClassLogsUnderItsQualifiedName) {
  ConnectBroker();
  const Logger log = Logger::of<front_test::Gadget>();
  EXPECT_EQ(log.name(), "front_test::Gadget");
  log.warn("ready");
  EXPECT_EQ(broker.Next().Record.LogClass, "front_test::Gadget");
  // One logger per name: the per-class switch is shared.
  EXPECT_EQ(NamedLogger("front_test::Gadget")->OwnerClass(), "front_test::Gadget");
}

TEST_F(FrontTest, TheTextIsSentAsItIs) {
  ConnectBroker();
  const Logger log("front");
  // write sends its text unformatted, so braces stay; info formats, so "{{}}" turns into "{}" and
  // the argument "{}" goes in as it is.
  log.write(Level::info, "{not a format}");
  log.info("{{}} and {}", "{}");
  EXPECT_EQ(broker.Next().Record.MessageText, "{not a format}");
  EXPECT_EQ(broker.Next().Record.MessageText, "{} and {}");
}

TEST_F(FrontTest, SwitchedOffClassesAndLowLevelsFormatNothing) {
  ConnectBroker();
  const Logger log("front");
  // While the class is off, neither the formatted call nor write reaches the broker; the later
  // Next returning the warning shows that nothing was queued.
  LogConfig->GetClass("front")->Setenable(false);
  EXPECT_FALSE(log.enabled(Level::error));
  log.error("{}", Counted{});
  log.write(Level::error, "not sent");
  LogConfig->GetClass("front")->Setenable(true);

  CloudLog::SetLogLevel(TgoLogLevel::Warning);
  EXPECT_FALSE(log.enabled(Level::info));
  EXPECT_TRUE(log.enabled(Level::warn));
  log.info("{}", Counted{});
  EXPECT_EQ(formatted.load(), 0);

  log.warn("{}", Counted{});
  EXPECT_EQ(formatted.load(), 1);
  // The first record after the switched-off ones is the warning.
  EXPECT_EQ(broker.Next().Record.MessageText, "counted");

  // Under the class's own threshold, as under the facade's level.
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  // The class threshold rules out warn even though the facade level, Info, would let it through.
  LogConfig->GetClass("front")->SetMinLevel("Error");
  EXPECT_FALSE(log.enabled(Level::warn));
  log.warn("{}", Counted{});
  log.write(Level::warn, "not sent either");
  EXPECT_EQ(formatted.load(), 1);
  log.error("{} at Error", Counted{});
  EXPECT_EQ(formatted.load(), 2);
  EXPECT_EQ(broker.Next().Record.MessageText, "counted at Error");
}

TEST_F(FrontTest, FlushWaitsUntilTheQueueIsHandedToTheSocket) {
  ConnectBroker();
  const Logger log("front");
  for (int i = 0; i < 200; ++i) log.info("message {}", i);
  // flush returns true only once the backlog has gone to the socket within the 5 seconds; the 200
  // records then come in the order they were sent.
  EXPECT_TRUE(flush(std::chrono::seconds(5)));
  EXPECT_EQ(CloudLog::LoggerBacklog(), 0u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(broker.Next().Record.MessageText, fmt::format("message {}", i));
}

TEST(CallerText, TheFileWithoutItsFolderTheLineAndTheFunction) {
  const auto here = wisp::SourceLocation::current();
  // The place is the file name with no folder, a colon, the line, one space and the function name.
  EXPECT_EQ(CallerText(here), fmt::format("front_test.cpp:{} {}", here.line(), here.function_name()));
}

}  // namespace
}  // namespace wisp::test
