// Sending: level gates, counting, texts and the host notifications.

#include "tests/client/ClientFixture.h"

namespace wisp::testing {
namespace {

using SendTest = ClientTest;

// At the start-up minimum of Warning, four sends add four to msgcount but only two reach the
// server lines; after lowering it to Info, xNormal goes out with an empty level text and xinfo as
// "Info".
TEST_F(SendTest, LevelGateBeforeAndAfterInit) {
  tlogtest* l = NamedLogger("send.gate");
  // Start-up minimum is Warning: normal and info messages are counted only.
  l->Send("normal", xNormal);
  l->Send("info", xinfo);
  l->Send("warning", xWarn);
  l->Send("error", xError);
  auto lines = sent.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Msg, "warning");
  EXPECT_EQ(lines[0].Level, "Warning");
  EXPECT_EQ(lines[1].Msg, "error");
  EXPECT_EQ(lines[1].Level, "Error");
  EXPECT_EQ(l->msgcount(), 4);

  CloudLog::SetLogLevel(TgoLogLevel::Info);
  // Clearing here keeps the two earlier lines out of the second check.
  sent.Clear();
  l->Send("normal", xNormal);
  l->Send("info", xinfo);
  lines = sent.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Level, "");  // FYI
  EXPECT_EQ(lines[1].Level, "Info");
}

TEST_F(SendTest, CountingAddsToEveryCounter) {
  tlogtest* l = NamedLogger("send.count");
  const std::int64_t own = l->msgcount();
  const std::int32_t total = TotalMessageCount;
  const std::int64_t watched = Watcher->msgwatch()->count();

  // error, warn and info add two each and Send and vs one each: 2+2+2+1+1 = 8, the same delta on
  // the client, TotalMessageCount and the watcher.
  l->error("e", xError);  // error, warn and info count twice
  l->warn("w");
  l->info("i");
  l->Send("s");
  l->vs("v");
  EXPECT_EQ(l->msgcount() - own, 8);
  EXPECT_EQ(TotalMessageCount - total, 8);
  EXPECT_EQ(Watcher->msgwatch()->count() - watched, 8);
  EXPECT_GE(Watcher->msgwatch()->LastMsg(), Watcher->msgwatch()->FirstMsg());

  // Log and AppLog are not counted; a disabled client counts nothing.
  l->Log("d", 1, "red");
  l->AppLog("a");
  l->SetEnabled(false);
  l->error("e", xError);
  l->Send("s", 1);
  EXPECT_EQ(l->msgcount() - own, 8);
  EXPECT_EQ(TotalMessageCount - total, 8);
}

TEST_F(SendTest, DescribedValueTexts) {
  // The minimum is lowered to Info so that xNormal sends reach the server lines at all.
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  // Bounds {0,1} on two dimensions give a 2x2 array; in the expected text each row is preceded by
  // "\r", while a three-dimensional array is only summarised by its dimension count.
  rtl::Variant array2 = rtl::VarArrayCreate({{0, 1}, {0, 1}});
  array2.PutElement({0, 0}, 1);
  array2.PutElement({0, 1}, 2);
  array2.PutElement({1, 0}, 3);
  array2.PutElement({1, 1}, 4);
  const rtl::Variant array3 = rtl::VarArrayCreate({{0, 0}, {0, 0}, {0, 0}});
  const rtl::TDateTime when = rtl::EncodeDateTime(2024, 3, 7, 14, 5, 9, 42);

  // Error values are shown with their code in hex, here 255 as $FF, and dates as month/day/year
  // with a 12-hour clock and milliseconds after a dot.
  const struct {
    rtl::Variant v;
    std::string text;
  } cases[] = {
      {5, "n = 5"},
      {rtl::Variant(), "n = #EMPTY"},
      {rtl::Variant::Null(), "n = #NULL"},
      {rtl::VarArrayOf({1, 2, 3}), "n = [1,2,3]"},
      {array2, "n = [\r[1,2]\r[3,4]]"},
      {array3, "n = [Array Dim=3]"},
      {rtl::Variant::Error(255), "n = Error($FF)"},
      {when, "n = 3/7/2024 2:05:09 PM.042"},
      {true, "n = True"},
      {"text", "n = text"},
  };
  for (const auto& c : cases) {
    // Each case clears the lines first so the single line checked is its own.
    sent.Clear();
    logtest->Send("n", c.v, xNormal);
    ASSERT_EQ(sent.Lines().size(), 1u) << c.text;
    EXPECT_EQ(sent.Lines()[0].Msg, c.text);
  }
}

TEST_F(SendTest, StringListNeedsLevelInfo) {
  rtl::TStringList list;
  list.Add("a");
  list.Add("b c");
  list.Add("d");
  tlogtest* l = NamedLogger("send.list");
  const auto before = l->msgcount();
  // A string list is not sent at the Warning minimum, though it is still counted.
  l->Send("items", &list);  // minimum still Warning
  EXPECT_TRUE(sent.Lines().empty());

  CloudLog::SetLogLevel(TgoLogLevel::Info);
  l->Send("items", &list);
  // A nil list sends nothing; over the three sends msgcount grows by 3 and one line goes out,
  // whose text carries the item count and whose data is the comma text with the spaced item
  // quoted.
  l->Send("none", static_cast<const rtl::TStrings*>(nullptr));
  const auto lines = sent.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Msg, "items (3)");
  EXPECT_EQ(lines[0].Level, "Info");
  EXPECT_EQ(lines[0].DataFormat, 1);
  const std::string comma = "a,\"b c\",d";
  EXPECT_EQ(lines[0].Data, std::vector<std::uint8_t>(comma.begin(), comma.end()));
  EXPECT_EQ(l->msgcount() - before, 3);
}

// The table fixes the outcome for each minimum and colour: "red" goes out as Error, "blue" as
// Warning, and the capitalised "Red" at Info comes out as Info, not treated like "red".
TEST_F(SendTest, LogColours) {
  struct Case {
    TgoLogLevel min;
    const char* colour;
    const char* level;  // empty: nothing sent
  } cases[] = {
      {TgoLogLevel::Error, "red", "Error"},       {TgoLogLevel::Error, "blue", nullptr},
      {TgoLogLevel::Warning, "blue", "Warning"},  {TgoLogLevel::Warning, "green", nullptr},
      {TgoLogLevel::Info, "Red", "Info"},         {TgoLogLevel::Info, "green", "Info"},
      {TgoLogLevel::FYI, "red", "Error"},         {TgoLogLevel::FYI, "green", nullptr},
  };
  for (const auto& c : cases) {
    sent.Clear();
    CloudLog::SetLogLevel(c.min);
    // The line text joins name and value as "speed = 12".
    logtest->Log("speed", 12, c.colour);
    const auto lines = sent.Lines();
    if (!c.level) {
      EXPECT_TRUE(lines.empty()) << c.colour;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.colour;
    EXPECT_EQ(lines[0].Msg, "speed = 12");
    EXPECT_EQ(lines[0].Level, c.level) << c.colour;
  }
}

TEST_F(SendTest, LogToDebugWritesOneLine) {
  // With server output off and debug output on, Log writes one debug line, name and value
  // separated by a space, and nothing to the server.
  logtest->Setlogtoserver(false);
  logtest->Setlogtodebug(true);
  logtest->Log("speed", 12, "red");
  EXPECT_TRUE(sent.Lines().empty());
  ASSERT_EQ(rtl::HeadlessUIServices()->DebugLines().size(), 1u);
  EXPECT_EQ(rtl::HeadlessUIServices()->DebugLines()[0], "speed 12");
}

class TAppSink : public rtl::TObject {
 public:
  // Records each value and level text joined by "|" so order and level mapping can be checked in
  // one comparison.
  void OnAppLog(const rtl::Variant& v, const std::string& aLevel) {
    got.push_back(rtl::VarToStr(v) + "|" + aLevel);
  }
  std::vector<std::string> got;
};

TEST_F(SendTest, AppLogReachesTheMasterWhateverClientIsUsed) {
  TAppSink sink;
  logtest->SetonAppLog(tAppLogEvent(&sink, &TAppSink::OnAppLog));
  // Though this client has no copy of the event, its AppLog still reaches the master's sink;
  // xNormal maps to an empty level and nothing goes to the server.
  tlogtest stray(true);  // not in the registry, so it has no copy of the event
  stray.AppLog("n", xNormal);
  NamedLogger("send.applog")->AppLog("e", xError);
  logtest->AppLog("w", xWarn);
  logtest->AppLog("i", xinfo);
  EXPECT_EQ(sink.got, (std::vector<std::string>{"n|", "e|Error", "w|Warning", "i|Info"}));
  EXPECT_TRUE(sent.Lines().empty());
}

class TSimpleSink : public rtl::TObject {
 public:
  void OnSent(const std::string& AMsg, const std::string& ALevel) {
    got.push_back(AMsg + "|" + ALevel);
  }
  // Throws on every call, so the report of the failure fails as well.
  void Fail(const std::string&, const std::string&) { throw rtl::Exception("host failed"); }
  std::vector<std::string> got;
};

TEST_F(SendTest, SimpleNotificationGetsLevelTexts) {
  TSimpleSink sink;
  // onLogSent is cleared first so only the simple notification is exercised.
  logtest->SetonLogSent(nullptr);
  logtest->SetonLogSentSimples(tLogTestSendSimples(&sink, &TSimpleSink::OnSent));
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  logtest->Send("a", xinfo);
  logtest->Send("b", xNormal);
  logtest->Send("c", xWarn);
  logtest->Send("d", xError);
  EXPECT_EQ(sink.got, (std::vector<std::string>{"a|Info", "b|", "c|Warning", "d|Error"}));
}

TEST_F(SendTest, AHostHandlerFailingEveryTimeIsReportedOnce) {
  TSimpleSink sink;
  logtest->SetonLogSentSimples(tLogTestSendSimples(&sink, &TSimpleSink::Fail));
  // Send must swallow the handler's exception; the failure shows up as a second line at Error
  // named after the handler, and the report's own failure adds no third.
  EXPECT_NO_THROW(logtest->Send("boom", xError));
  // The message, then one report of the failure; the report's own failure
  // is not reported again.
  const auto lines = sent.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Msg, "boom");
  EXPECT_EQ(lines[1].Msg, "gsent = host failed");
  EXPECT_EQ(lines[1].Level, "Error");
}

TEST_F(SendTest, NilObjectsAreCountedButNotSent) {
  tlogtest* l = NamedLogger("send.nil");
  const auto before = l->msgcount();
  // Of these three calls with null objects, msgcount grows by two and none reaches the server
  // lines.
  l->Send("x", static_cast<rtl::TObject*>(nullptr), xError);
  l->SendBig("x", nullptr);
  l->vo(nullptr);
  EXPECT_TRUE(sent.Lines().empty());
  EXPECT_EQ(l->msgcount() - before, 2);
}

}  // namespace
}  // namespace wisp::testing
