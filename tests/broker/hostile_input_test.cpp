// What a hostile peer can send the broker's renderers, tables and budgets:
// deep nesting, data that inflates a thousandfold, floods of items, texts
// made to fool a terminal, ids copied from another client's records.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <thread>

#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "rtl/DateTime.h"
#include "tools/wisp-broker/ClientTable.h"
#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/Output.h"
#include "tools/wisp-broker/RecordPrinter.h"
#include "tools/wisp-broker/ShownData.h"
#include "tools/wisp-broker/StoredPrinter.h"
#include "tools/wisp-broker/TextDump.h"
#include "tools/wisp-broker/ViewerHub.h"
#include "tools/wisp-broker/ViewerJson.h"
#include "tests/support/Wait.h"

namespace wisp::broker {
namespace {

// Fixes the app, class and timestamp, so only the format, data and text differ between the cases.
TgoLogMessageProtocol Record(int32_t AFormat, std::vector<uint8_t> AData,
                             std::string AText = "poison") {
  TgoLogMessageProtocol r;
  r.MessageText = std::move(AText);
  r.AppName = "app";
  r.LogClass = "TThing";
  r.TimeStamp = 45000.5;
  r.DataFormat = AFormat;
  r.Data = std::move(AData);
  return r;
}

// The data of an object record and of the custom command reply here is ZCompress output.
std::vector<uint8_t> Zipped(const std::string& AText) { return ZCompress(AText); }

// Size of the lines as printed with one newline each: {"ab", "c"} gives 3 + 2 = 5.
size_t Total(const std::vector<std::string>& ALines) {
  return std::accumulate(ALines.begin(), ALines.end(), size_t(0),
                         [](size_t n, const std::string& l) { return n + l.size() + 1; });
}

// One hostile record, with the phrase its rendering must contain to show that the renderer said
// what it cut.
struct TPoison {
  const char* Name;
  TgoLogMessageProtocol Record;
  const char* Shown;  // in the printed lines and in the viewer's JSON
};

// Each renders within a small multiple of the display budgets, whatever it
// would be in full, and the console says what it left out.
TEST(BrokerHostileInput, EveryRendererStaysWithinItsBudgets) {
  // deep has 100000 levels, far past the 256 named below; wide is a 32 MiB array of spaces that
  // compresses to little.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string wide = "[" + std::string(32 * MiB, ' ') + "]";
  // Every payload is far larger or deeper than a display budget, and each is paired with the
  // phrase the renderer prints when it cuts or refuses.
  const std::vector<TPoison> poisons = {
      {"deep object", Record(DATA_FORMAT_OBJECT, Zipped(deep)), "nested deeper than 256"},
      {"inflating object", Record(DATA_FORMAT_OBJECT, Zipped(wide)), "more than 4 MiB"},
      {"comma flood", Record(DATA_FORMAT_STRING_LIST, std::vector<uint8_t>(8 * MiB, ',')),
       "more item"},
      {"control text", Record(DATA_FORMAT_TEXT, {}, std::string(8 * MiB, '\x01')),
       "more bytes"},
      {"binary", Record(DATA_FORMAT_BINARY, std::vector<uint8_t>(8 * MiB, 0xAB)), "more bytes"},
      {"huge watches reply", Record(LOG_COMMAND_LIVE_WATCHES, std::vector<uint8_t>(4 * MiB, 0x0A)),
       "is not decoded"},
      {"inflating cmd reply", Record(LOG_COMMAND_CUSTOM, Zipped(std::string(32 * MiB, 'x'))),
       "longer than"},
  };
  for (const TPoison& p : poisons) {
    SCOPED_TRACE(p.Name);
    const auto lines = FormatRecord(p.Record, 1, rtl::Now());
    // The printed lines stay under 2 MiB, even where the data is 8 or 32 MiB.
    EXPECT_LT(Total(lines), 2 * MiB);
    std::string printed;
    for (const std::string& line : lines) printed += line + '\n';
    EXPECT_NE(printed.find(p.Shown), std::string::npos) << printed.substr(0, 300);
    TReceivedRecord received;
    received.Record = p.Record;
    // The viewer's JSON for the same record gets a larger bound, 3 MiB.
    EXPECT_LT(JsonText(RecordJson(received, 1)).size(), 3 * MiB);
  }
}

TEST(BrokerHostileInput, AnObjectWithinTheBoundsIsShownWhole) {
  // Exactly MaxShownDepth levels is still shown as JSON and one more is TooDeep, so the limit is
  // inclusive.
  const std::string nested = std::string(MaxShownDepth, '[') + std::string(MaxShownDepth, ']');
  EXPECT_EQ(ShowObject(Zipped(nested)).Kind, TShownObject::TKind::Json);
  const std::string deeper = "[" + nested + "]";
  EXPECT_EQ(ShowObject(Zipped(deeper)).Kind, TShownObject::TKind::TooDeep);
  // Brackets inside strings are no nesting.
  EXPECT_EQ(JsonNesting(R"({"a":"[[[[\"[[","b":[1]})", 3), 2);
  // Text that is not JSON is kept as it is, with kind NotJson.
  const TShownObject text = ShowObject(Zipped("not json {"));
  EXPECT_EQ(text.Kind, TShownObject::TKind::NotJson);
  EXPECT_EQ(text.Text, "not json {");
  // Bytes that are no valid compressed stream throw rather than being shown.
  EXPECT_THROW(ShowObject({1, 2, 3}), ECompressionError);
}

TEST(BrokerHostileInput, DecompressingAPrefixStopsAtTheLimit) {
  bool complete = true;
  const auto big = ZCompress(std::string(1 * MiB, 'a'));
  // Asking for 1000 bytes of a 1 MiB stream gives exactly 1000 and clears complete; asking for the
  // full size gives all of it and sets complete.
  EXPECT_EQ(ZDecompressPrefix(big, 1000, complete).size(), 1000u);
  EXPECT_FALSE(complete);
  EXPECT_EQ(ZDecompressPrefix(big, 1 * MiB, complete).size(), 1 * MiB);
  EXPECT_TRUE(complete);
  // ZDecompress with a limit one byte below the real size throws instead of returning a prefix.
  EXPECT_THROW(ZDecompress(big, 1 * MiB - 1), ECompressionError);
  auto cut = big;
  cut.resize(cut.size() / 2);
  // A stream cut in half throws, even with a limit larger than its content.
  EXPECT_THROW(ZDecompressPrefix(cut, 2 * MiB, complete), ECompressionError);
}

TEST(BrokerHostileInput, TheTerminalSeesNoControlsOfAPeer) {
  const struct {
    std::string In, Out;
  } cases[] = {
      {"plain text, tab\there", "plain text, tab\there"},
      {"\x1b[2Jgone", "\\x1B[2Jgone"},
      {"csi \xc2\x9b" "31m osc \xc2\x9d" "0;title", "csi \\u009B31m osc \\u009D0;title"},
      {"abc\xe2\x80\xaeRIGHT", "abc\\u202ERIGHT"},
      {"isolate \xe2\x81\xa6x\xe2\x81\xa9", "isolate \\u2066x\\u2069"},
      {"bad \xff\xfe, overlong \xc0\xaf, cut \xe2\x82", "bad \\xFF\\xFE, overlong \\xC0\\xAF, cut \\xE2\\x82"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xbf", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xbf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printable(c.In), c.Out);
    // Escapes are themselves printable ASCII, so a second pass changes nothing.
    EXPECT_EQ(Printable(c.Out), c.Out) << "printable text stays as it is";
  }
  // The output escapes what a caller passed on raw; line breaks stay.
  struct TKept : TOutput {
    std::string Text;
    void Write(const std::string& AText) override { Text += AText; }
  } out;
  out.Line("-- name \x1b]0;x\x07 end");
  out.Block("one\ntwo \xc2\x9b\n");
  // Line adds a newline and escapes ESC and BEL; Block keeps its newlines but escapes the C1
  // control.
  EXPECT_EQ(out.Text, "-- name \\x1B]0;x\\x07 end\none\ntwo \\u009B\n");
}

TEST(BrokerHostileInput, APeerCannotFloodTheTerminalWithItsFaults) {
  struct TKept : TOutput {
    std::vector<std::string> Lines;
    void Write(const std::string& AText) override { Lines.push_back(AText); }
  } out;
  // A burst of five more faults than the per-second allowance writes only the allowance.
  for (int i = 0; i < TOutput::PeerFaultsPerSecond + 5; ++i) out.PeerFault("!! fault");
  EXPECT_EQ(out.Lines.size(), size_t(TOutput::PeerFaultsPerSecond));
  // Just over a second later the next fault is written, preceded by a line counting the five left
  // out.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  out.PeerFault("!! later");
  EXPECT_EQ(out.Lines.back(), "!! (5 more such lines were left out)\n!! later\n");
}

TEST(BrokerHostileInput, ShortenedCutsBeforeASplitCharacter) {
  // Text within the limit is kept; at 3 bytes the cut would split é after its first byte, so it
  // falls back to "ab" and counts the remaining 4 bytes: é's two and "cd".
  EXPECT_EQ(Shortened("abc", 3), "abc");
  EXPECT_EQ(Shortened("ab\xc3\xa9" "cd", 3), "ab... (4 more bytes)");
}

// Service and app are fixed; pid, client id and key are chosen by each case.
TClientFacts Facts(uint32_t APid, double AClientId, std::string AKey = "") {
  return TClientFacts{"svc", "app", APid, AClientId, std::move(AKey)};
}

TEST(BrokerHostileInput, CopiedIdsDoNotTakeOverAClient) {
  TClientTable table;
  // The first connection showing pid 10 and client id 1.5 gets number 1.
  ASSERT_EQ(table.Seen("owner", Facts(10, 1.5)).Entry.Number, 1);
  // Another connection with the ids of #1's records gets a number of its
  // own; #1 keeps its connection, so commands still go to its owner.
  const auto impostor = table.Seen("impostor", Facts(10, 1.5));
  EXPECT_TRUE(impostor.IsNew);
  EXPECT_EQ(impostor.Entry.Number, 2);
  // Ended is the number of the entry this call marked ended, here 1.
  EXPECT_EQ(impostor.Ended, 1);
  EXPECT_EQ(table.Find(1)->RoutingId, "owner");
  EXPECT_TRUE(table.Find(1)->Ended);
  // The owner speaks again: its entry is live again, under its number.
  const auto owner = table.Seen("owner", Facts(10, 1.5));
  EXPECT_EQ(owner.Entry.Number, 1);
  EXPECT_FALSE(owner.Entry.Ended);
}

TEST(BrokerHostileInput, OnlyTheSameKeyKeepsTheNumberOnANewConnection) {
  TClientTable table;
  table.Seen("r1", Facts(10, 1.5, "KEY-A"));
  // The same ids with another key get a new number and end #1; KEY-B on yet another connection,
  // r3, gets number 2 back, not new, with its routing moved to r3.
  const auto other = table.Seen("r2", Facts(10, 1.5, "KEY-B"));
  EXPECT_EQ(other.Entry.Number, 2);
  EXPECT_EQ(other.Ended, 1);
  const auto back = table.Seen("r3", Facts(10, 1.5, "KEY-B"));
  EXPECT_FALSE(back.IsNew);
  EXPECT_EQ(back.Entry.Number, 2);
  EXPECT_EQ(back.Entry.RoutingId, "r3");
}

TEST(BrokerHostileInput, TheClientTableIsBoundedAndShortensNames) {
  TClientTable table;
  const std::string longName(1 * MiB, 'n');
  // Ten more clients than MaxClients, each with a 1 MiB service and app name and its own client
  // id.
  for (size_t i = 0; i < MaxClients + 10; ++i)
    table.Seen("r" + std::to_string(i), TClientFacts{longName, longName, 1, double(i + 1), {}});
  EXPECT_EQ(table.List().size(), MaxClients);
  // Forgotten counts the evicted entries: numbers 1 to 10 go and MaxClients + 10 stays.
  EXPECT_EQ(table.Forgotten(), 10u);
  EXPECT_FALSE(table.Find(1)) << "the one seen longest ago went";
  EXPECT_TRUE(table.Find(int(MaxClients) + 10));
  // Stored names are cut to about MaxShownName, which keeps the printed list within a bound per
  // client.
  EXPECT_LT(table.Latest()->AppName.size(), MaxShownName + 64);
  EXPECT_LT(FormatClientList(table.List(), 0).size(), MaxClients * (2 * MaxShownName + 200));
}

// A text record of ABytes 'x' characters, with Bytes set to the same count.
TReceivedRecord Big(size_t ABytes) {
  TReceivedRecord r;
  r.Record = Record(DATA_FORMAT_TEXT, {}, std::string(ABytes, 'x'));
  r.Bytes = ABytes;
  return r;
}

TEST(BrokerHostileInput, TheViewersRecentListKeepsToItsBytes) {
  TViewerHub hub;
  // Each record's JSON is about MaxShownText: far more of them than fit.
  const size_t count = MaxViewerRecentBytes / MaxShownText * 2;
  for (size_t i = 0; i < count; ++i) {
    hub.RecordReceived(Big(MaxShownText * 4));
    // Every 16 records the loop waits until the hub has accounted for record i, as kept or
    // dropped, which bounds how far the sender runs ahead.
    if (i % 16 == 0) {
      ASSERT_TRUE(test::WaitUntil([&] { return hub.Last() + hub.Dropped() > i; }));
    }
  }
  ASSERT_TRUE(test::WaitUntil([&] { return size_t(hub.Last() + hub.Dropped()) == count; }));
  int64_t last = 0;
  size_t held = 0;
  // Pages through the list: each call returns records after the given number and sets last to the
  // newest returned, which is the next start; an empty answer ends the loop.
  for (int64_t after = 0;;) {
    // Any number a page asks for, without overflow; each answer is bounded.
    const auto records = hub.After(after, std::numeric_limits<size_t>::max(), last);
    if (records.empty()) break;
    size_t bytes = 0;
    for (const auto& r : records) bytes += r.size();
    // One answer may exceed MaxViewerAnswerBytes by at most about two records.
    EXPECT_LE(bytes, MaxViewerAnswerBytes + MaxShownText * 2);
    held += bytes;
    after = last;
  }
  EXPECT_EQ(last, hub.Last());
  // The kept records total at most MaxViewerRecentBytes and over half of it, so old ones were
  // dropped without emptying the list.
  EXPECT_LE(held, MaxViewerRecentBytes);
  EXPECT_GT(held, MaxViewerRecentBytes / 2);
}

}  // namespace
}  // namespace wisp::broker
