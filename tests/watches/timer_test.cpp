// The client's stopwatch and its application exception handler.

#include <regex>

#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "tests/watches/WatchFixture.h"

namespace wisp::testing {
namespace {

using TimerTest = ClientTest;

class TButton : public rtl::TObject {
  RTL_CLASS(TButton, rtl::TObject)
};
RTL_DESCRIBE(TButton, "watchfixture") {}

// StartTimer is checked by its two effects. DefaultTimer moves to a time no earlier than the
// moment taken just before the call, and the last sent line names the timer in brackets.
TEST_F(TimerTest, StartTimerRestartsTheStopwatchAndLogsItsName) {
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  const rtl::TDateTime before = rtl::Now();
  logtest->StartTimer("load");
  // TDateTime is compared as its double value, so the check also passes when the clock has not
  // advanced between the two readings.
  EXPECT_GE(double(logtest->DefaultTimer), double(before));
  ASSERT_FALSE(sent.Lines().empty());
  EXPECT_EQ(sent.Lines().back().Msg, "Timer Started [load]");
  EXPECT_EQ(sent.Lines().back().Level, "");  // a normal message goes out as FYI
}

TEST_F(TimerTest, EndTimerReportsWholeUnitsSinceTheStartWithTwoDecimals) {
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  // A start 1.5 s ago, without waiting for it.
  logtest->DefaultTimer = rtl::IncMilliSecond(rtl::Now(), -1500);
  logtest->EndTimer("load");
  logtest->EndTimer("again");  // the stopwatch keeps running from the same start
  const auto lines = sent.Lines();
  ASSERT_GE(lines.size(), 2u);
  // The pattern pins the whole line: milliseconds as a whole number followed by ".00", and seconds
  // and minutes in whole units. So 1500 ms elapsed reads "ms: 1500.00 s: 1.00 m: 0.00", not s:
  // 1.50.
  const std::regex shape(R"(TIMER ENDED \[(\w+)\] ms: (\d+)\.00 s: 1\.00 m: 0\.00)");
  for (const auto& line : {lines[lines.size() - 2], lines.back()}) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line.Msg, m, shape)) << line.Msg;
    const int ms = std::stoi(m[2]);
    // 1500 is the earliest possible value, since the start was set 1.5 s back. Staying below 2000
    // keeps the seconds field at 1 on a slow run.
    EXPECT_GE(ms, 1500);
    EXPECT_LT(ms, 2000);
  }
  EXPECT_TRUE(lines.back().Msg.starts_with("TIMER ENDED [again]"));

  // Inside this scope the decimal separator is ',', and EndTimer's numbers follow it.
  rtl::TDecimalSeparatorScope comma(',');
  logtest->EndTimer("comma");
  EXPECT_NE(sent.Lines().back().Msg.find(" s: 1,00 m: 0,00"), std::string::npos)
      << sent.Lines().back().Msg;
}

// Receives the master's onEH.
class TEHHost : public rtl::TObject {
 public:
  void OnEH(rtl::TObject* sender, const std::exception& E) {
    ++calls;
    lastSender = sender;
    lastMessage = E.what();
  }
  int calls = 0;
  rtl::TObject* lastSender = nullptr;
  std::string lastMessage;
};

TEST_F(TimerTest, EHLogsTheExceptionWithTheSendersClassThenCallsTheMastersHandler) {
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  TEHHost host;
  MasterLogger->SetonEH(tEHEvent(&host, &TEHHost::OnEH));
  TButton button;
  // Any client's EH reaches the master's handler.
  tlogtest* perClass = ClassLogger(&button);
  // With a sender, the logged line ends with the sender's class name in parentheses.
  perClass->EH(&button, rtl::Exception("boom"));
  EXPECT_EQ(sent.Lines().back().Msg, "UNHANDLED EXCEPTION boom(TButton)");
  EXPECT_EQ(sent.Lines().back().Level, "");
  EXPECT_EQ(host.calls, 1);
  EXPECT_EQ(host.lastSender, &button);
  EXPECT_EQ(host.lastMessage, "boom");

  // Without a sender no class suffix is added, and any std::exception is accepted, not only
  // rtl::Exception.
  logtest->EH(nullptr, std::runtime_error("plain"));
  EXPECT_EQ(sent.Lines().back().Msg, "UNHANDLED EXCEPTION plain");
  EXPECT_EQ(host.calls, 2);

  // A disabled client neither logs nor calls the handler.
  sent.Clear();
  perClass->SetEnabled(false);
  perClass->EH(&button, rtl::Exception("quiet"));
  EXPECT_TRUE(sent.Lines().empty());
  EXPECT_EQ(host.calls, 2);
  perClass->SetEnabled(true);
  // host is a local of this test, so the master's handler is cleared before host goes out of
  // scope.
  MasterLogger->SetonEH(nullptr);
}

}  // namespace
}  // namespace wisp::testing
