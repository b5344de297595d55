// Network adapter cards: members, status and size texts, ifconfig text.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "device/libloginfo.h"
#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.h"
#include "rtl/SysNetwork.h"
#include "tests/client/ClientFixture.h"
#include "xlib/xJson/lib/x.json.h"

using namespace wisp;

TEST(NetCard, MembersInOrder) {
  auto card = rtl::Create<tLogNetCard>();
  // The card is serialised with xjToJson and read back as ordered_json, so the compared key list
  // is the order the serialiser emits. That order is alphabetical ignoring case: "Alias" comes
  // before "AOG", "IntfIdx" before "IPAddress", and "Speed" before "Status".
  const auto j = nlohmann::ordered_json::parse(xjToJson(card.get(), true));
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "AdapterName", "Address", "AdminStatus", "Alias", "AOG", "best", "CardType",
                      "DHCP_IPAddress", "DHCP_IPAddressMask", "DHCP_IPv6", "DNSEnabled", "DNSServers",
                      "DNSServers_IPv6", "DNSSuffix", "EnableDHCP", "Gateway_IPAddress",
                      "Gateway_IPAddressMask", "Gateway_IPv6", "HaveWINS", "IntfIdx", "IPAddress",
                      "IPAddressMask", "IPv4Enabled", "IPv6Address", "IPv6Enabled", "LinkQuality",
                      "LinkRate", "LowPowerMode", "MaxSpeed", "MTU", "Name", "NETBIOSEnabled",
                      "OperStatus", "OSXDetail", "PrimaryWINS_IPAddress", "PrimaryWINS_IPAddressMask",
                      "PrimaryWINS_IPv6", "SecondaryWINS_IPAddress", "SecondaryWINS_IPAddressMask",
                      "Speed", "Status"}));
  // best is emitted as a JSON boolean, but MTU is emitted as a string even though it holds a
  // number.
  EXPECT_TRUE(j["best"].is_boolean());
  EXPECT_TRUE(j["MTU"].is_string());
}

TEST(NetCard, StatusAndSizeTexts) {
  // Code 5 gives "Connected" and 0 gives "Not connected". Other codes, such as 2, give "Unknown".
  EXPECT_EQ(NetCardStatusText(5), "Connected");
  EXPECT_EQ(NetCardStatusText(0), "Not connected");
  EXPECT_EQ(NetCardStatusText(2), "Unknown");

  // dot keeps the default settings, which print '.' as the decimal separator. comma differs only
  // in its separator, so any difference in the text comes from the settings alone.
  const rtl::TFormatSettings dot;
  rtl::TFormatSettings comma;
  comma.DecimalSeparator = ',';
  struct Case {
    std::uint32_t n;
    const char* text;
  } cases[] = {{0, "0 bytes"},           {1024, "1024 bytes"},      {1025, "1 KB"},
               {1536, "1.5 KB"},         {100000000, "95.37 MB"},   {1073741824, "1024 MB"},
               {1073741825, "1 GB"},     {4294967295u, "4 GB"}};
  // The table shows 1024 is the largest value still printed in a smaller unit. 1024 stays "1024
  // bytes", 1025 becomes "1 KB", and 1536/1024 gives "1.5 KB". 100000000/1048576 ≈ 95.367 is
  // rounded to "95.37 MB". 1073741824 is still "1024 MB", while one more byte gives GB.
  for (const Case& c : cases) EXPECT_EQ(SizeText(c.n, dot), c.text) << c.n;
  // This is the same 95.37 MB value, with only the decimal separator changed.
  EXPECT_EQ(SizeText(100000000, comma), "95,37 MB");
  // 10000 Mb/s does not fit 32 bits: the card shows the clamped top.
  EXPECT_EQ(SizeText(rtl::LinkSpeedBits("10000"), dot), "4 GB");
}

// Assign turns the adapter table's typed fields into the card's string members.
TEST(NetCard, AssignFromTheAdapterTable) {
  rtl::TNetAdapterInfo a;
  a.Name = a.AdapterName = "eth0";
  a.MTU = 1500;
  a.IntfIdx = 2;
  a.OperStatus = 5;
  a.MaxSpeed = 1000000000;
  // An address list is joined with commas and no blanks.
  a.IPAddress = {"192.168.1.20", "10.0.0.2"};
  a.Alias = "my link, \"main\"";
  // A list element that contains a blank is quoted in DNSServers.
  a.DNSServers = {"a b"};
  auto card = rtl::Create<tLogNetCard>();
  card->Assign(a, 2);
  EXPECT_EQ(card->IPAddress(), "192.168.1.20,10.0.0.2");
  EXPECT_EQ(card->DNSServers(), "\"a b\"");
  EXPECT_EQ(card->Alias(), "my link, \"main\"");  // a name, not a list
  EXPECT_EQ(card->MTU(), "1500");
  EXPECT_EQ(card->IntfIdx(), "2");
  EXPECT_EQ(card->Status(), "Connected");
  // MaxSpeed also goes through SizeText: 1000000000/1048576 ≈ 953.67, so it prints "953.67 MB".
  EXPECT_EQ(card->Speed(), "953.67 MB");
  // The second argument of Assign is compared with IntfIdx. Here 2 matches, so best is set.
  // Assigning again with 3 clears it, so Assign does not leave an earlier true in place.
  EXPECT_TRUE(card->best());
  card->Assign(a, 3);
  EXPECT_FALSE(card->best());
}

namespace {

// SetUp raises the level to Info so the card lines reach the recorder, which is hooked in as the
// logger's sent callback. TearDown removes both callbacks, disconnects, and sets the level back to
// Warning, so later tests do not inherit them.
class IFConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    CloudLog::SetLogLevel(TgoLogLevel::Info);
    info = tLogInfo::createAndGet();
    ClassLogger(info.get())->SetonLogSent(tLogTestSend(&recorder, &wisp::testing::TSentRecorder::OnSent));
  }
  void TearDown() override {
    ClassLogger(info.get())->SetonLogSent(nullptr);
    CloudLog::SetOnMessageSent(nullptr);
    CloudLog::Disconnect();
    CloudLog::SetLogLevel(TgoLogLevel::Warning);
  }
  std::unique_ptr<tLogInfo> info;
  wisp::testing::TSentRecorder recorder;
};

}  // namespace

// The text mixes LF and CRLF endings, has a blank line between blocks, and ends without a newline,
// so the parser must handle all three.
TEST_F(IFConfig, ParsesAdapterBlocks) {
  const std::string text =
      "lo0: flags=8049<UP,LOOPBACK,RUNNING,MULTICAST> mtu 16384\n"
      "\tinet6 ::1 prefixlen 128\n"
      "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
      "\tinet 10.0.0.2 netmask 0xffffff00 broadcast 10.0.0.255\n"
      "\tmedia: autoselect\n"
      "\tstatus: active\n"
      "\n"
      "en1: flags=8863<UP> mtu 1400\r\n"
      "\ttype: Wi-Fi\r\n"
      "\tstatus: inactive\r\n"
      "\tinet 10.0.0.3";
  const std::unique_ptr<TNetCardList> cards = info->ParseIFConfig(text);
  ASSERT_EQ(cards->Count(), 2);  // lo0 has no "inet ": no card
  const tLogNetCard* en0 = cards->Items(0);
  EXPECT_EQ(en0->Name(), "en0");
  EXPECT_EQ(en0->AdapterName(), "en0");
  EXPECT_EQ(en0->MTU(), "1500");
  EXPECT_EQ(en0->IPAddress(), "10.0.0.2");
  // Speed takes the text after "media:" as it stands; it is not a computed size.
  EXPECT_EQ(en0->Speed(), "autoselect");
  EXPECT_EQ(en0->Status(), "active");
  // "status: active" gives OperStatus "1", and "inactive" gives "0".
  EXPECT_EQ(en0->OperStatus(), "1");
  // OSXDetail keeps the block's lines without their leading tab, each ending in "\r\n", even
  // though the input used plain LF.
  EXPECT_EQ(en0->OSXDetail(),
            "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\r\n"
            "inet 10.0.0.2 netmask 0xffffff00 broadcast 10.0.0.255\r\nmedia: autoselect\r\nstatus: active\r\n");

  // The last block: values end at the nearest blank or line end.
  const tLogNetCard* en1 = cards->Items(1);
  // In en1 the inet line comes after type and status. The CRLF ends are stripped from each value.
  EXPECT_EQ(en1->MTU(), "1400");
  EXPECT_EQ(en1->IPAddress(), "10.0.0.3");
  EXPECT_EQ(en1->CardType(), "Wi-Fi");
  EXPECT_EQ(en1->Status(), "inactive");
  EXPECT_EQ(en1->OperStatus(), "0");

  // Only en0 is logged: it is the active card, and its line is three blanks, "CARD" and its
  // address.
  EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"   CARD 10.0.0.2"}));  // active cards only
}

TEST_F(IFConfig, BlockWithoutInetGivesNoCard) {
  // utun0 has only an inet6 line, so it gives no card. Empty text gives an empty list. Neither
  // case logs a message.
  EXPECT_EQ(info->ParseIFConfig("utun0: flags=8051<UP> mtu 1380\n\tinet6 fe80::1%utun0 prefixlen 64\n")->Count(), 0);
  EXPECT_EQ(info->ParseIFConfig("")->Count(), 0);
  EXPECT_TRUE(recorder.Messages().empty());
}
