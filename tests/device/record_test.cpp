// The device record over the fixture tree: members, lines, modes, screens.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "device/libloginfo.h"
#include "rtl/SysInfo.h"
#include "rtl/UIServices.h"
#include "tests/device/DeviceTree.h"
#include "xlib/xJson/lib/x.ao.h"
#include "xlib/xJson/lib/x.json.h"

using namespace wisp;
using namespace wisp::testing;

namespace {

// These are the record's JSON members in serialised order. Only the last one, NetCards, has no
// line in SL.
const std::vector<std::string> kRecordMembers = {
    "AppEXE", "AppName", "AppVer", "Custom1", "Custom2", "DeviceBattery", "DeviceHeight",
    "DeviceHostName", "DeviceID", "DeviceIP", "DeviceIPs", "DeviceMAC", "DeviceModel", "DeviceName",
    "DeviceOS", "DeviceOSVersion", "DeviceScale", "DeviceScreenCount", "DeviceScreenSize",
    "DeviceUser", "DeviceVendor", "DeviceWidth", "DevPlatform", "NetCards"};

std::vector<std::string> Keys(const nlohmann::ordered_json& j) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

// A line's name is its text up to the first '='. A line without '=' yields the whole line, because
// find returns npos.
std::vector<std::string> LineKeys(const rtl::TStringList& sl) {
  std::vector<std::string> keys;
  for (int i = 0; i < sl.Count(); ++i) keys.push_back(sl[i].substr(0, sl[i].find('=')));
  return keys;
}

class Record : public ::testing::Test {
 protected:
  // Tests change the headless displays, so they are reset after each test.
  void TearDown() override { rtl::HeadlessUIServices()->Reset(); }
  static std::unique_ptr<tLogInfo> Live(const std::string& root = FixtureRoot(),
                                        rtl::TAddressReader addresses = FixtureAddresses) {
    return tLogInfo::createAndGet(root, std::move(addresses));
  }
};

}  // namespace

TEST_F(Record, JsonMembersValuesAndLines) {
  auto info = Live();
  info->SetCustom1("host says hi");
  info->GetInfo();
  ASSERT_EQ(info->ParseError(), "");
  ASSERT_TRUE(info->gotinfo());
  const auto j = nlohmann::ordered_json::parse(info->json());
  EXPECT_EQ(Keys(j), kRecordMembers);
  EXPECT_EQ(j["DeviceOS"], "Linux");
  EXPECT_EQ(j["DevPlatform"], "FMX");
  // DeviceOSVersion joins the OS name, edition and kernel version with " - ". DeviceModel joins
  // the system and motherboard models the same way.
  EXPECT_EQ(j["DeviceOSVersion"], "Debian GNU/Linux - 12 (bookworm) - 6.1.0-18-amd64");
  EXPECT_EQ(j["DeviceModel"], "Model 7 - MB-7");
  EXPECT_EQ(j["DeviceVendor"], "ACME Computers");
  EXPECT_EQ(j["DeviceUser"], "alice");
  EXPECT_EQ(j["DeviceIP"], "192.168.1.20");
  // DeviceIPs leaves out loopback and eth0's fe80 link-local address.
  EXPECT_EQ(j["DeviceIPs"], "192.168.1.20,2001:db8::20");
  EXPECT_EQ(j["DeviceMAC"], "52:54:00:12:34:56");
  EXPECT_EQ(j["DeviceID"], "");
  EXPECT_EQ(j["DeviceBattery"], "");
  EXPECT_EQ(j["Custom1"], "host says hi");
  EXPECT_EQ(j["DeviceScreenCount"], 1);  // the headless screen service: 1920 x 1080
  EXPECT_EQ(j["DeviceScreenSize"], "1920x1080");
  EXPECT_EQ(j["DeviceWidth"], 1920);
  EXPECT_EQ(j["DeviceScale"], "1");
  EXPECT_EQ(j["AppEXE"], rtl::ExecutableName());
  const rtl::TFileVersion v = rtl::VersionInfo().FileVersion;
  // AppVer puts Build first, then Major.Minor.Release.
  EXPECT_EQ(j["AppVer"], std::to_string(v.Build) + " - " + std::to_string(v.Major) + "." +
                             std::to_string(v.Minor) + "." + std::to_string(v.Release));
  // Cards follow interface-index order (lo, eth0, wlan0). eth0 at position 1 is the best
  // interface.
  ASSERT_EQ(j["NetCards"].size(), 3u);
  EXPECT_EQ(j["NetCards"][1]["Name"], "eth0");
  EXPECT_EQ(j["NetCards"][1]["best"], true);
  EXPECT_EQ(j["NetCards"][2]["best"], false);

  // One line per member but NetCards, in the same order, without quotes.
  std::vector<std::string> lineKeys(kRecordMembers.begin(), kRecordMembers.end() - 1);
  EXPECT_EQ(LineKeys(*info->SL()), lineKeys);
  for (int i = 0; i < info->SL()->Count(); ++i)
    EXPECT_EQ((*info->SL())[i].find('"'), std::string::npos) << (*info->SL())[i];
  EXPECT_EQ((*info->SL())[0], "AppEXE=" + rtl::ExecutableName());
  // Values finds a line by name. The integer width comes back as text.
  EXPECT_EQ(info->SL()->Values("DeviceWidth"), "1920");
}

// Each CR, LF or tab becomes a blank, and double quotes are dropped. CRLF therefore leaves two
// blanks in "ACME  DeviceIP". Injected "name=" text stays inside its value, DeviceIP keeps its
// real value, and the line count does not grow.
TEST_F(Record, ControlCharactersCannotForgeLines) {
  TDeviceTree tree;
  tree.Write("sys/class/dmi/id/sys_vendor", "ACME\r\nDeviceIP=6.6.6.6\n");
  auto info = Live(tree.Root());
  info->SetCustom1("a\nDeviceOS=Evil");
  info->SetCustom2("say \"hi\"\t!");
  info->GetInfo();
  ASSERT_EQ(info->ParseError(), "");
  EXPECT_EQ(info->SL()->Values("Custom1"), "a DeviceOS=Evil");
  EXPECT_EQ(info->SL()->Values("Custom2"), "say hi !");
  EXPECT_EQ(info->SL()->Values("DeviceVendor"), "ACME  DeviceIP=6.6.6.6");
  EXPECT_EQ(info->SL()->Values("DeviceIP"), "192.168.1.20");
  EXPECT_EQ(info->SL()->Count(), static_cast<int>(kRecordMembers.size()) - 1);
}

TEST_F(Record, NoAddressesNoMac) {
  TDeviceTree tree;
  tree.Remove("sys/class/net");
  tree.Write("proc/net/if_inet6", "");
  // The tree has no network class directory and an empty if_inet6. Both an empty reader and a
  // loopback-only reader give the placeholder texts, and no placeholder goes into IPsAsList.
  for (auto list : {std::vector<rtl::TInterfaceAddress>{},
                    std::vector<rtl::TInterfaceAddress>{{"lo", 4, "127.0.0.1", "255.0.0.0", kLoopback}}}) {
    auto info = Live(tree.Root(), [list] { return list; });
    info->GetInfo();
    EXPECT_EQ(info->DeviceIP(), "No IP address");
    EXPECT_EQ(info->DeviceIPs(), "");
    EXPECT_EQ(info->DeviceMAC(), "No MAC address");
    EXPECT_EQ(info->IPsAsList()->Count(), 0);
  }
}

TEST_F(Record, GetInfoIfGathersOnce) {
  int reads = 0;
  // The reader counts its calls. GetInfoIf gathers only on its first call, while GetInfo reads
  // again every time.
  auto info = Live(FixtureRoot(), [&] {
    ++reads;
    return FixtureAddresses();
  });
  info->GetInfoIf();
  info->GetInfoIf();
  EXPECT_EQ(reads, 1);
  info->GetInfo();
  EXPECT_EQ(reads, 2);
}

TEST_F(Record, PrimaryDisplay) {
  auto display = [](int index, bool primary, float w, float h, float scale) {
    rtl::TDisplay d;
    d.Index = index;
    d.Primary = primary;
    d.Bounds = {0, 0, w, h};
    d.Scale = scale;
    return d;
  };
  struct Case {
    const char* name;
    std::vector<rtl::TDisplay> displays;
    std::string size, scale;
    int width;
  } cases[] = {
      {"one primary", {display(0, false, 800, 600, 1), display(1, true, 2560.5f, 1440, 1.5f)}, "2560.5x1440", "1.5", 2560},
      {"two primaries: the last", {display(0, true, 800, 600, 1), display(1, true, 1024, 768, 2)}, "1024x768", "2", 1024},
      {"no primary: the first", {display(0, false, 1280, 720, 1), display(1, false, 800, 600, 1)}, "1280x720", "1", 1280},
      {"no display", {}, "0x0", "1", 0},
  };
  auto info = Live();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GetInfo is never called inside the loop, so each getter reads the displays set just before
    // it.
    rtl::HeadlessUIServices()->SetDisplays(c.displays);
    EXPECT_EQ(info->DeviceScreenCount(), static_cast<int>(c.displays.size()));
    EXPECT_EQ(info->DeviceScreenSize(), c.size);
    EXPECT_EQ(info->DeviceScale(), c.scale);
    EXPECT_EQ(info->DeviceWidth(), c.width);
  }
}

TEST_F(Record, ReadModeReturnsWhatWasStored) {
  auto live = Live();
  live->GetInfo();
  // A default-constructed record is in read mode and computes nothing. After filling it from JSON,
  // GetInfo leaves the stored values alone, so its json equals the live one.
  tLogInfo stored;
  EXPECT_TRUE(stored.ReadMode());
  EXPECT_EQ(stored.DeviceOS(), "");  // a read-mode record computes nothing
  ASSERT_TRUE(xjFromJson(live->json(), &stored, true));
  EXPECT_EQ(stored.DeviceOSVersion(), "Debian GNU/Linux - 12 (bookworm) - 6.1.0-18-amd64");
  EXPECT_EQ(stored.DeviceWidth(), 1920);
  ASSERT_EQ(stored.NetCards()->Count(), 3);
  EXPECT_EQ(stored.NetCards()->Items(1)->IPAddress(), "192.168.1.20");
  stored.GetInfo();
  EXPECT_EQ(stored.json(), live->json());
}

TEST_F(Record, NetCardListsOutliveRereadsAndCardsAreReused) {
  auto info = Live();
  info->GetInfo();
  // AOList's size counts adapter objects. After twenty more reads with the same adapter set it is
  // unchanged, and the earlier list still holds the same card pointers.
  const size_t cards = AOList.size();
  TNetCardList* first = info->NetCards();
  const std::vector<tLogNetCard*> before = first->List();
  for (int i = 0; i < 20; ++i) info->GetInfo();
  EXPECT_EQ(AOList.size(), cards);  // no new adapter objects
  EXPECT_EQ(first->List(), before);  // the list handed out is still whole
  EXPECT_EQ(first->Items(1)->Name(), "eth0");

  // Another adapter set gives a new list; the old one stays readable.
  rtl::HeadlessUIServices()->Reset();
  TDeviceTree tree;
  tree.Remove("sys/class/net/wlan0");
  auto other = Live(tree.Root());
  other->GetInfo();
  TNetCardList* a = other->NetCards();
  // Writing wlan0's ifindex back gives three adapters instead of two. That changes the set, so
  // NetCards returns a new list, while the old pointer still reads its 2 cards.
  tree.Write("sys/class/net/wlan0/ifindex", "3\n");
  other->GetInfo();
  TNetCardList* b = other->NetCards();
  EXPECT_NE(a, b);
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(b->Count(), 3);
}

TEST_F(Record, LiveMachineHasEveryMember) {
  std::unique_ptr<tLogInfo> info;
  // This runs on the real machine. It checks only that every member is there and that each member
  // but NetCards has a line.
  ASSERT_NO_THROW(info = tLogInfo::createAndGet());
  ASSERT_NO_THROW(info->GetInfo());
  ASSERT_EQ(info->ParseError(), "");
  const auto j = nlohmann::ordered_json::parse(info->json());
  EXPECT_EQ(Keys(j), kRecordMembers);
  EXPECT_TRUE(j["NetCards"].is_array());
  EXPECT_FALSE(j["DeviceIP"].get<std::string>().empty());  // an address or the reason there is none
  EXPECT_FALSE(j["DeviceUser"].get<std::string>().empty());
  EXPECT_EQ(info->SL()->Count(), static_cast<int>(kRecordMembers.size()) - 1);
}
