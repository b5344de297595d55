// How the broker shows the records clients send.
#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "rtl/ProtocolBuffer.h"
#include "rtl/DateTime.h"
#include "tools/wisp-broker/RecordPrinter.h"
#include "tools/wisp-broker/ShownData.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
namespace {

using TLines = std::vector<std::string>;

// Checks FormatRecord, which turns one received record into printed lines. The first line holds
// the time, the padded level name, the class in brackets, the application with the client number
// after '#', and the message; lines decoded according to DataFormat follow it. Record builds a
// fixed Warning record stamped NOON, so head lines are predictable, and Format passes client
// number 3 and the current time. Replies to broker commands show the level Reply, and data that
// cannot be decoded falls back to a note and a hex dump. LevelName and the comma-text helpers of
// the wire are checked as well.
constexpr double NOON = 45000.5;  // 12:00:00.000 on some day

// Every field a head line shows is fixed, so expected strings vary only in what each test changes.
TgoLogMessageProtocol Record(const std::string& AText, int32_t AFormat = DATA_FORMAT_TEXT,
                             std::vector<uint8_t> AData = {}) {
  TgoLogMessageProtocol r;
  r.MessageText = AText;
  r.Level = TgoLogLevel::Warning;
  r.AppName = "app";
  r.LogClass = "TThing";
  r.TimeStamp = NOON;
  r.DataFormat = AFormat;
  r.Data = std::move(AData);
  return r;
}

// Copies the characters of AText as raw bytes, with no terminating NUL.
std::vector<uint8_t> Bytes(const std::string& AText) { return {AText.begin(), AText.end()}; }

TLines Format(const TgoLogMessageProtocol& ARecord) {
  // 3 is the client number shown after '#'. The current time matters only for a record without a
  // time stamp.
  return FormatRecord(ARecord, 3, rtl::Now());
}

TEST(BrokerRecordPrinter, HeadLineHasTimeLevelClassApplicationAndText) {
  EXPECT_EQ(Format(Record("hello")), (TLines{"12:00:00.000 Warning [TThing] app#3: hello"}));

  // The message is split on CR LF, and a trailing break adds no empty line. Level names are padded
  // to seven characters before the separating blank, so FYI is followed by five blanks; an empty
  // class prints as [].
  TgoLogMessageProtocol r = Record("first\r\nsecond\r\n");
  r.Level = TgoLogLevel::FYI;
  r.LogClass = "";
  EXPECT_EQ(Format(r), (TLines{"12:00:00.000 FYI     [] app#3: first", "second"}));
}

TEST(BrokerRecordPrinter, LevelNames) {
  const std::pair<int, const char*> names[] = {{0, "Info"},  {1, "FYI"},  {2, "Warning"},
                                               {3, "Error"}, {4, "Enter"}, {5, "Exit"},
                                               {9, "Level 9"}};
  // Levels 0 to 5 have names, and any other number prints as 'Level N'.
  for (const auto& [level, name] : names) EXPECT_EQ(LevelName(level), name);
}

TEST(BrokerRecordPrinter, WithoutATimeStampTheReceiptTimeIsShown) {
  TgoLogMessageProtocol r = Record("x");
  // A zero time stamp counts as missing, so the line shows the receipt time. That time cannot be
  // fixed in the test, so only its shape is checked.
  r.TimeStamp = 0;
  const TLines lines = Format(r);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d Warning .*)")))
      << lines[0];
}

TEST(BrokerRecordPrinter, DataIsDecodedByFormat) {
  // String-list data is comma text. Each item gets its own '- ' line, with the quotes and commas
  // inside it restored.
  EXPECT_EQ(Format(Record("list (3)", DATA_FORMAT_STRING_LIST,
                          Bytes(StringListCommaText({"one", "two words", "say \"hi\", ok"})))),
            (TLines{"12:00:00.000 Warning [TThing] app#3: list (3)", "- one", "- two words",
                    "- say \"hi\", ok"}));

  // Binary data is dumped 16 bytes a row: a six-digit offset, the bytes in hex, padding for
  // missing bytes and then the characters, with unprintable bytes as dots. Three bytes leave 13
  // three-character columns to pad, plus one blank.
  EXPECT_EQ(Format(Record("blob", DATA_FORMAT_BINARY, {0x00, 0x41, 0xFF})),
            (TLines{"12:00:00.000 Warning [TThing] app#3: blob", "3 bytes:",
                    "  000000  00 41 FF" + std::string(13 * 3 + 1, ' ') + "  .A."}));

  // Object data is compressed JSON, printed re-indented by two spaces per level.
  const TLines object = Format(Record(
      "dump", DATA_FORMAT_OBJECT, ZCompress(std::string(R"({"@Class":"TThing","Name":"x","Inner":{"@Class":"TIn"}})"))));
  EXPECT_EQ(object, (TLines{"12:00:00.000 Warning [TThing] app#3: dump", "{",
                            "  \"@Class\": \"TThing\",", "  \"Name\": \"x\",", "  \"Inner\": {",
                            "    \"@Class\": \"TIn\"", "  }", "}"}));

  // An unknown format is named by its number and dumped as hex, and its 2 bytes leave 14 columns
  // to pad.
  EXPECT_EQ(Format(Record("odd", 9, {0x01, 0x02})),
            (TLines{"12:00:00.000 Warning [TThing] app#3: odd", "data format 9, 2 bytes:",
                    "  000000  01 02" + std::string(14 * 3 + 1, ' ') + "  .."}));
  // A connection notice prints only its head line.
  EXPECT_EQ(Format(Record("connected", DATA_FORMAT_CONNECTED)).size(), 1u);
}

TEST(BrokerRecordPrinter, RepliesAreShownByCommand) {
  // A reply is a record whose DataFormat is the command it answers. Ping and cmd replies print on
  // the head line, and an info reply prints one line per CR LF line. Cmd's reply text arrives
  // compressed.
  EXPECT_EQ(Format(Record("", LOG_COMMAND_PING, Bytes("AllGood"))),
            (TLines{"12:00:00.000 Reply   [TThing] app#3: ping reply: AllGood"}));
  EXPECT_EQ(Format(Record("", LOG_COMMAND_CLIENT_INFO, Bytes("!n=pc (me)\r\ncpu=pc\r\n"))),
            (TLines{"12:00:00.000 Reply   [TThing] app#3: info reply:", "!n=pc (me)", "cpu=pc"}));
  EXPECT_EQ(Format(Record("", LOG_COMMAND_CUSTOM, ZCompress(std::string("All Good")))),
            (TLines{"12:00:00.000 Reply   [TThing] app#3: cmd reply: All Good"}));

  TgoLogLiveWatchesProtocol watches;
  watches.Watches = {{"Count", "42", TgoWatchAlign::Right}, {"Name", "x", TgoWatchAlign::Left}};
  // Watches arrive protocol-buffer encoded and print as 'name = value', one per line, after a head
  // line that gives their count.
  EXPECT_EQ(Format(Record("", LOG_COMMAND_LIVE_WATCHES, rtl::ProtocolBuffer::Encode(watches))),
            (TLines{"12:00:00.000 Reply   [TThing] app#3: watches reply: 2 watches",
                    "Count = 42", "Name = x"}));

  TgoLogMemoryUsageProtocol memory;
  memory.AllocatedBytes = 12345678;
  // Byte counts get thousands separators. No entries prints '0 classes', and one entry prints '1
  // class:', then the class with its handle and instance count, then one indented line per
  // instance.
  EXPECT_EQ(Format(Record("", LOG_COMMAND_MEMORY_USAGE, rtl::ProtocolBuffer::Encode(memory))),
            (TLines{"12:00:00.000 Reply   [TThing] app#3: mem reply: 12,345,678 bytes in use, "
                    "0 classes"}));
  memory.Entries = {{"TThing", 300, 2, {{"first"}, {"second"}}}};
  EXPECT_EQ(Format(Record("", LOG_COMMAND_MEMORY_USAGE, rtl::ProtocolBuffer::Encode(memory))),
            (TLines{"12:00:00.000 Reply   [TThing] app#3: mem reply: 12,345,678 bytes in use, "
                    "1 class:",
                    "TThing (handle 300): 2 instances", "  first", "  second"}));
  // A peer may send any count, the smallest included.
  memory.Entries.clear();
  // The most negative 64-bit count must print in full, with its sign and separators.
  memory.AllocatedBytes = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(Format(Record("", LOG_COMMAND_MEMORY_USAGE, rtl::ProtocolBuffer::Encode(memory))),
            (TLines{"12:00:00.000 Reply   [TThing] app#3: mem reply: -9,223,372,036,854,775,808 "
                    "bytes in use, 0 classes"}));
}

TEST(BrokerRecordPrinter, UnreadableDataIsShownRawAndNothingThrows) {
  // Each of these formats must fail to decode these two bytes. The result must be a head line, a
  // note starting '(data not readable: ' and a hex dump of the raw bytes, with no exception
  // escaping.
  for (int32_t format : {DATA_FORMAT_OBJECT, LOG_COMMAND_CUSTOM, LOG_COMMAND_LIVE_WATCHES,
                         LOG_COMMAND_MEMORY_USAGE}) {
    TLines lines;
    ASSERT_NO_THROW(lines = Format(Record("bad", format, {0x0B, 0x7F})));
    ASSERT_GE(lines.size(), 3u) << format;
    EXPECT_EQ(lines[1].rfind("(data not readable: ", 0), 0u) << format << ": " << lines[1];
    EXPECT_EQ(lines[2].rfind("  000000  0B 7F", 0), 0u) << format;
  }
  // An object dump that is no JSON is shown as text.
  const TLines text = Format(Record("dump", DATA_FORMAT_OBJECT, ZCompress(std::string("not {json"))));
  // An object payload that decompresses but is not JSON prints as its text instead of as a dump.
  EXPECT_EQ(text.back(), "not {json");
}

TEST(BrokerRecordPrinter, ControlCharactersFromThePeerAreEscaped) {
  // Control bytes from the peer, in the message and the application name alike, print as \xNN with
  // upper-case hex, while the printable characters around them stay.
  TgoLogMessageProtocol r = Record("\x1b]0;title\x07 text");
  r.AppName = "a\x1b[2Jb";
  const TLines lines = Format(r);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "12:00:00.000 Warning [TThing] a\\x1B[2Jb#3: \\x1B]0;title\\x07 text");
}

TEST(BrokerRecordPrinter, MessageDataIsShownToo) {
  // MessageData that is not text follows the head line as its own hex dump, headed by its byte
  // count.
  TgoLogMessageProtocol r = Record("with extra");
  r.MessageData = {0x10, 0x20};
  const TLines lines = Format(r);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "message data, 2 bytes:");
  EXPECT_EQ(lines[2].rfind("  000000  10 20", 0), 0u);
  // The front's caller place is text, and is shown as such.
  r.MessageData = Bytes("main.cpp:22 int main()");
  // Text MessageData prints on one line starting with 'at '.
  EXPECT_EQ(Format(r), (TLines{"12:00:00.000 Warning [TThing] app#3: with extra",
                               "at main.cpp:22 int main()"}));
}

TEST(BrokerRecordPrinter, AConnectionNoticeIsNoError) {
  // A connection notice is marked with level Error, yet it prints as Connect.
  TgoLogMessageProtocol r = Record("connected", DATA_FORMAT_CONNECTED);
  r.Level = TgoLogLevel::Error;  // as it travels
  EXPECT_EQ(Format(r), (TLines{"12:00:00.000 Connect [TThing] app#3: connected"}));
}

TEST(BrokerWire, CommaTextReadsBackWhatTheClientWrote) {
  // Each list must survive StringListCommaText and then ShowList unchanged, including empty items,
  // quotes, commas, tabs, leading and trailing blanks and UTF-8.
  const std::vector<std::vector<std::string>> lists = {
      {}, {""}, {"a"}, {"a", "b"}, {"", ""}, {"x y", "q\"uote", "c,omma", "tab\there"},
      {" lead", "trail ", "ü"}};
  for (const auto& list : lists)
    EXPECT_EQ(ShowList(StringListCommaText(list)).Items, list) << StringListCommaText(list);
  // Unquoted blanks separate items too; a trailing comma adds an empty one.
  EXPECT_EQ(ShowList("a b,c,").Items, (std::vector<std::string>{"a", "b", "c", ""}));
  // An unclosed quote takes the rest of the text as one item.
  EXPECT_EQ(ShowList("\"open").Items, (std::vector<std::string>{"open"}));
}

}  // namespace
}  // namespace wisp::broker
