// Address utilities over an injected address list.

#include <gtest/gtest.h>

#include "device/libnetutils.h"
#include "rtl/Text.h"
#include "tests/device/DeviceTree.h"

using namespace wisp;
using namespace wisp::testing;

namespace {

// The reader returns the fixture addresses plus two eth1 entries: the unset address and an address
// ending in .0. TearDown puts the saved reader back so other tests see the original one.
class NetUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = tnw::SetAddressReader([] {
      auto list = FixtureAddresses();
      list.push_back({"eth1", 4, "0.0.0.0", "", kUpRunning});
      list.push_back({"eth1", 4, "10.1.2.0", "255.255.255.0", kUpRunning});
      return list;
    });
  }
  void TearDown() override { tnw::SetAddressReader(saved); }
  rtl::TAddressReader saved;
};

}  // namespace

TEST_F(NetUtils, AddressLists) {
  // GetIPNew keeps every address in reader order, including loopback, IPv6 and 0.0.0.0.
  EXPECT_EQ(tnw::GetIPNew()->ToVector(),
            (std::vector<std::string>{"127.0.0.1", "192.168.1.20", "::1", "2001:db8::20", "0.0.0.0", "10.1.2.0"}));
  // IPv4 only, without loopback and the unset address.
  EXPECT_EQ(tnw::getips(false)->ToVector(), (std::vector<std::string>{"192.168.1.20", "10.1.2.0"}));
  EXPECT_EQ(tnw::getips(true)->ToVector(), (std::vector<std::string>{"192.168.1.0", "10.1.2.0"}));

  rtl::TStringList all;
  all.Add("kept");
  tnw::GetAll(false, &all);  // 10.1.2.0 is a range: expanded
  ASSERT_EQ(all.Count(), 1 + 1 + 254);
  EXPECT_EQ(all[1], "192.168.1.20");
  EXPECT_EQ(all[2], "10.1.2.1");
  all.Clear();
  tnw::GetAll(true, &all);
  // With true, both addresses become .0 ranges, so there are 2 × 254 = 508 hosts.
  ASSERT_EQ(all.Count(), 508);
  EXPECT_EQ(all[0], "192.168.1.1");
  EXPECT_EQ(all[507], "10.1.2.254");
}

TEST_F(NetUtils, AddressTexts) {
  EXPECT_EQ(tnw::dot0("192.168.1.37"), "192.168.1.0");
  EXPECT_EQ(tnw::ChopLast("192.168.1.37"), "192.168.1");
  EXPECT_TRUE(tnw::IsRange("10.1.2.0"));
  EXPECT_FALSE(tnw::IsRange("10.1.2.10"));
  const auto range = tnw::GetRange("10.1.2.0");
  ASSERT_EQ(range->Count(), 254);
  EXPECT_EQ((*range)[0], "10.1.2.1");
  EXPECT_EQ((*range)[253], "10.1.2.254");
  // Text without four dotted parts, and IPv6 text, makes all three functions throw
  // EInvalidAddress.
  for (const char* bad : {"", "10", "10.1.2", "fe80::1"}) {
    EXPECT_THROW(tnw::dot0(bad), tnw::EInvalidAddress) << bad;
    EXPECT_THROW(tnw::ChopLast(bad), tnw::EInvalidAddress) << bad;
    EXPECT_THROW(tnw::GetRange(bad), tnw::EInvalidAddress) << bad;
  }
}

TEST(NetUtilsLive, HostNameAndAddressesHaveTheirShape) {
  // This runs on the real machine, so it checks only the shape of the results, not their values.
  EXPECT_FALSE(tnw::GetHostName().empty());
  const auto ips = tnw::getips(false);
  for (int i = 0; i < ips->Count(); ++i) {
    EXPECT_NE((*ips)[i], "127.0.0.1");
    EXPECT_EQ(rtl::SplitString((*ips)[i], ".").size(), 4u);
  }
}
