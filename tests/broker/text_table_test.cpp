// Text helpers, the client table and the console's line reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <regex>
#include <thread>

#include "rtl/DateTime.h"
#include "tools/wisp-broker/ClientTable.h"
#include "tools/wisp-broker/LineReader.h"
#include "tools/wisp-broker/TextDump.h"

namespace wisp::broker {
namespace {

// FormatTimeOfDay reads the value as days with the time in the fraction, so 45000.5 is half a day
// past midnight and gives 12:00:00.000; the second case builds 13 h 5 min 7.25 s as 47107.25 /
// 86400 of a day and expects it back to the millisecond.
TEST(BrokerText, TimeOfDayOfADateTime) {
  std::string text;
  ASSERT_TRUE(FormatTimeOfDay(45000.5, text));
  EXPECT_EQ(text, "12:00:00.000");
  ASSERT_TRUE(FormatTimeOfDay(45000 + (13 * 3600 + 5 * 60 + 7.25) / 86400.0, text));
  EXPECT_EQ(text, "13:05:07.250");
  // For -1.25 the quarter day is taken as it stands, giving six hours, not the 18:00 a floor
  // toward minus infinity would give.
  ASSERT_TRUE(FormatTimeOfDay(-1.25, text));  // before 1899-12-30 the fraction still counts
  EXPECT_EQ(text, "06:00:00.000");
  // Zero, NaN and a value far out of range are all refused, and the stream output names the
  // failing value.
  for (double bad : {0.0, std::nan(""), 1e300})
    EXPECT_FALSE(FormatTimeOfDay(bad, text)) << bad;
  // TimeOfDay never fails: where FormatTimeOfDay would refuse, it returns a placeholder of the
  // same width, and a real clock reading always fits the HH:MM:SS.mmm shape.
  EXPECT_EQ(TimeOfDay(std::nan("")), "--:--:--.---");
  EXPECT_TRUE(std::regex_match(TimeOfDay(rtl::Now()), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")));
}

// CRLF, a lone LF and a lone CR each count as one break. A break at the end adds no empty last
// line, two breaks in a row keep the empty line between them, and empty input gives no lines at
// all.
TEST(BrokerText, SplitLinesTakesEveryLineBreak) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitLines("").empty());
}

// The 20 bytes 'A' to 'T' with byte 1 zeroed fill one full 16-byte row and four bytes of a second.
// Each row shows a six-digit hex offset, two groups of eight bytes and a character column where
// the zero byte shows as '.'.
TEST(BrokerText, HexDumpShowsOffsetsBytesAndCharacters) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 20; ++i) bytes.push_back(static_cast<uint8_t>('A' + i));
  bytes[1] = 0x00;
  const auto lines = HexDump(bytes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "000000  41 00 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  A.CDEFGHIJKLMNOP");
  EXPECT_EQ(lines[1].substr(0, 20), "000010  51 52 53 54 ");
  EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "QRST");

  // With a cap of 32 bytes, 100 bytes give two full rows plus a closing line counting the 100 - 32
  // = 68 bytes left out.
  const auto cut = HexDump(std::vector<uint8_t>(100, 0xFF), 32);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[2], "... 68 more bytes");
  EXPECT_TRUE(HexDump({}).empty());
}

// Tab and the UTF-8 bytes of é pass unchanged, while ESC and BEL become \x escapes with upper-case
// hex.
TEST(BrokerText, PrintableEscapesControlCharacters) {
  EXPECT_EQ(Printable("plain\ttext é"), "plain\ttext é");
  EXPECT_EQ(Printable("\x1b[31mred\x07"), "\\x1B[31mred\\x07");
}

// Every client built here reports the service "test"; the last field keeps its default.
TClientFacts Facts(const std::string& AApp, uint32_t APid, double AClientId) {
  return TClientFacts{"test", AApp, APid, AClientId, {}};
}

// Numbers start at 1 in order of first appearance under a connection key. Seeing "r1" again is not
// new, keeps number 1 and raises its message count to 2, and Latest follows the client seen last,
// not the one numbered last. Find returns nothing for 0 or for a number never given.
TEST(BrokerClientTable, NumbersClientsByFirstAppearance) {
  TClientTable table;
  EXPECT_FALSE(table.Latest());
  EXPECT_TRUE(table.Seen("r1", Facts("app", 10, 1.5)).IsNew);
  EXPECT_TRUE(table.Seen("r2", Facts("other", 11, 2.5)).IsNew);
  const auto again = table.Seen("r1", Facts("app", 10, 1.5));
  EXPECT_FALSE(again.IsNew);
  EXPECT_EQ(again.Entry.Number, 1);
  EXPECT_EQ(again.Entry.Messages, 2u);
  EXPECT_EQ(table.Latest()->Number, 1);
  EXPECT_EQ(table.Find(2)->AppName, "other");
  EXPECT_FALSE(table.Find(0));
  EXPECT_FALSE(table.Find(3));
  EXPECT_EQ(table.List().size(), 2u);
}

// The same app, pid and client id arriving under another connection key ("r9") count as a new
// client #2, and Ended reports #1, which is then marked ended in the list.
TEST(BrokerClientTable, AClientOnANewConnectionGetsANewNumberAndTheOldOneEnds) {
  TClientTable table;
  table.Seen("r1", Facts("app", 10, 1.5));
  // Its ids alone prove nothing: anyone can copy them from a record.
  const auto back = table.Seen("r9", Facts("app", 10, 1.5));
  EXPECT_TRUE(back.IsNew);
  EXPECT_EQ(back.Entry.Number, 2);
  EXPECT_EQ(back.Ended, 1);
  EXPECT_TRUE(table.Find(1)->Ended);
  EXPECT_NE(FormatClientList(table.List(), 2).find("(ended)"), std::string::npos);
  // A new cloud logger in the same process is a new client and ends nothing.
  const auto other = table.Seen("r10", Facts("app", 10, 7.5));
  EXPECT_TRUE(other.IsNew);
  EXPECT_EQ(other.Ended, 0);
}

// FormatClientList marks the number passed as latest with "* " and indents the others by two
// spaces, and it writes "1 message" in the singular.
TEST(BrokerClientTable, ListMarksTheLatestClient) {
  TClientTable table;
  EXPECT_EQ(FormatClientList(table.List(), 0), "no clients yet\n");
  table.Seen("r1", Facts("app", 10, 1.5));
  table.Seen("r2", Facts("tool", 20, 2.5));
  const std::string text = FormatClientList(table.List(), 2);
  EXPECT_NE(text.find("  #1  app  pid 10  service \"test\"  1 message"), std::string::npos) << text;
  EXPECT_NE(text.find("* #2  tool  pid 20"), std::string::npos) << text;
}

// Both pipe ends start at -1 so TearDown closes only what is still open; a test that closes an end
// itself sets it to -1 to avoid closing it twice.
class LineReaderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(FPipe), 0); }
  void TearDown() override {
    if (FPipe[0] >= 0) close(FPipe[0]);
    if (FPipe[1] >= 0) close(FPipe[1]);
  }
  void Write(const std::string& AText) {
    ASSERT_EQ(write(FPipe[1], AText.data(), AText.size()), static_cast<ssize_t>(AText.size()));
  }
  int FPipe[2] = {-1, -1};
  std::atomic<bool> FStop{false};
};

// The second line arrives split across two writes and is joined. CRLF is removed like LF, and once
// the write end is closed the unterminated "last" still comes as a Line before EndOfInput.
TEST_F(LineReaderTest, ReadsLinesInPiecesAndTheLastOneWithoutBreak) {
  TLineReader reader(FPipe[0], FStop);
  Write("ping\r\ncmd qu");
  Write("it\nlast");
  close(FPipe[1]);
  FPipe[1] = -1;
  std::string line;
  ASSERT_EQ(reader.Next(line), TLineReader::TResult::Line);
  EXPECT_EQ(line, "ping");
  ASSERT_EQ(reader.Next(line), TLineReader::TResult::Line);
  EXPECT_EQ(line, "cmd quit");
  ASSERT_EQ(reader.Next(line), TLineReader::TResult::Line);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(reader.Next(line), TLineReader::TResult::EndOfInput);
}

// Nothing is written and the write end stays open, so no end of input ever comes. Next must notice
// the stop flag that another thread sets after 50 ms and return Stopped instead of blocking on the
// read.
TEST_F(LineReaderTest, StopsWhileNobodyTypes) {
  TLineReader reader(FPipe[0], FStop);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    FStop = true;
  });
  std::string line;
  EXPECT_EQ(reader.Next(line), TLineReader::TResult::Stopped);
  stopper.join();
}

}  // namespace
}  // namespace wisp::broker
