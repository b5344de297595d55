// The system-information components over the fixture tree.

#include <gtest/gtest.h>

#include "rtl/SysBios.h"
#include "rtl/SysNetwork.h"
#include "rtl/SysOS.h"
#include "tests/device/DeviceTree.h"

using namespace wisp::testing;

namespace {

// Find searches by Name and returns nullptr when no adapter has that name.
const rtl::TNetAdapterInfo* Find(const rtl::TSysNetwork& n, const std::string& name) {
  for (const auto& a : n.Adapters())
    if (a.Name == name) return &a;
  return nullptr;
}

}  // namespace

TEST(SysComponents, OperatingSystemAndHardware) {
  rtl::TSysOS os(FixtureRoot());
  os.Refresh();
  EXPECT_EQ(os.OSName(), "Debian GNU/Linux");
  EXPECT_EQ(os.OSEdition(), "12 (bookworm)");
  EXPECT_EQ(os.OSVersion(), "6.1.0-18-amd64");

  rtl::TSysBios bios(FixtureRoot());
  bios.Refresh();
  EXPECT_EQ(bios.SystemManufacturer(), "ACME Computers");
  EXPECT_EQ(bios.SystemModel(), "Model 7");
  EXPECT_EQ(bios.MotherboardModel(), "MB-7");
}

// Without etc/os-release, the values come from usr/lib/os-release. The single quotes around NAME
// are removed, and VERSION_ID becomes the edition.
TEST(SysComponents, FallbacksWhenFilesAreMissing) {
  TDeviceTree tree;
  tree.Remove("etc/os-release");
  tree.Write("usr/lib/os-release", "NAME='Alpine Linux'\nVERSION_ID=3.19.1\n");
  tree.Remove("sys/class/dmi");
  rtl::TSysOS os(tree.Root());
  os.Refresh();
  EXPECT_EQ(os.OSName(), "Alpine Linux");
  EXPECT_EQ(os.OSEdition(), "3.19.1");
  rtl::TSysBios bios(tree.Root());
  bios.Refresh();  // a machine without DMI
  EXPECT_EQ(bios.SystemManufacturer(), "");
  EXPECT_EQ(bios.SystemModel(), "");
  EXPECT_EQ(bios.MotherboardModel(), "");
}

TEST(SysComponents, AdapterTableOfTheFixture) {
  rtl::TSysNetwork net(FixtureRoot(), FixtureAddresses);
  net.Refresh();
  ASSERT_EQ(net.Adapters().size(), 3u);
  // Adapters are listed by interface index: lo, eth0, wlan0.
  EXPECT_EQ(net.Adapters()[0].Name, "lo");  // interface-index order
  EXPECT_EQ(net.Adapters()[2].Name, "wlan0");

  const rtl::TNetAdapterInfo* eth0 = Find(net, "eth0");
  ASSERT_NE(eth0, nullptr);
  EXPECT_EQ(eth0->Alias, "uplink");
  EXPECT_EQ(eth0->Address, "52:54:00:12:34:56");
  EXPECT_EQ(eth0->MTU, 1500u);
  EXPECT_EQ(eth0->IntfIdx, 2u);
  EXPECT_EQ(eth0->MaxSpeed, 1000000000u);
  // eth0 is up, with OperStatus 5 and AdminStatus 1. wlan0 is down, with 0 and 2.
  EXPECT_EQ(eth0->OperStatus, 5u);
  EXPECT_EQ(eth0->AdminStatus, 1u);
  EXPECT_EQ(eth0->IPAddress, (std::vector<std::string>{"192.168.1.20"}));
  EXPECT_EQ(eth0->IPAddressMask, (std::vector<std::string>{"255.255.255.0"}));
  EXPECT_EQ(eth0->Gateway_IPAddress, (std::vector<std::string>{"192.168.1.1"}));
  EXPECT_EQ(eth0->Gateway_IPv6, (std::vector<std::string>{"fe80::1"}));
  EXPECT_EQ(eth0->IPv6Address, (std::vector<std::string>{"fe80::5054:ff:fe12:3456", "2001:db8::20"}));
  // systemd-resolved's upstream servers, not the stub of etc/resolv.conf.
  EXPECT_EQ(eth0->DNSServers, (std::vector<std::string>{"192.168.1.1"}));
  EXPECT_EQ(eth0->DNSServers_IPv6, (std::vector<std::string>{"2001:db8::53"}));
  EXPECT_EQ(eth0->DNSSuffix, "example.lan");
  EXPECT_TRUE(eth0->DNSEnabled && eth0->IPv4Enabled && eth0->IPv6Enabled);
  EXPECT_FALSE(eth0->EnableDHCP || eth0->HaveWINS || eth0->NETBIOSEnabled);

  const rtl::TNetAdapterInfo* wlan0 = Find(net, "wlan0");
  ASSERT_NE(wlan0, nullptr);
  EXPECT_EQ(wlan0->MaxSpeed, 0u);  // speed -1
  EXPECT_EQ(wlan0->OperStatus, 0u);
  EXPECT_EQ(wlan0->AdminStatus, 2u);
  EXPECT_TRUE(wlan0->DNSServers.empty());  // down: no DNS

  const rtl::TNetAdapterInfo* lo = Find(net, "lo");
  ASSERT_NE(lo, nullptr);
  EXPECT_TRUE(lo->Loopback);
  EXPECT_EQ(lo->OperStatus, 5u);  // "unknown" while running
  EXPECT_EQ(lo->Address, "");

  // wlan0's default route has the lower metric but wlan0 is down.
  EXPECT_EQ(net.BestInterfaceIndex(), 2u);
  // The address list leaves out loopback and the fe80 link-local address. The MAC list leaves out
  // lo, whose Address is empty.
  EXPECT_EQ(net.IPAddresses(), (std::vector<std::string>{"192.168.1.20", "2001:db8::20"}));
  EXPECT_EQ(net.MACAddresses(), (std::vector<std::string>{"52:54:00:12:34:56", "3c:a9:f4:00:00:01"}));
  EXPECT_EQ(net.LoggedOnUser(), "alice");
}

TEST(SysComponents, BestAdapterByDefaultRouteMetric) {
  // Each added route is a default route (destination 00000000) with the given metric. Removing
  // ipv6_route leaves only these IPv4 routes to decide.
  const std::string header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
  auto defaultRoute = [](const char* iface, const char* gw, int metric) {
    return std::string(iface) + "\t00000000\t" + gw + "\t0003\t0\t0\t" + std::to_string(metric) +
           "\t00000000\t0\t0\t0\n";
  };
  struct Case {
    const char* name;
    std::string route;
    bool wlanUp;
    std::uint32_t best;
    std::string firstIP;
  } cases[] = {
      {"one default route", defaultRoute("eth0", "0101A8C0", 100), false, 2, "192.168.1.20"},
      {"lower metric wins", defaultRoute("eth0", "0101A8C0", 600) + defaultRoute("wlan0", "010AA8C0", 50),
       true, 3, "192.168.10.7"},
      {"first of equal metrics", defaultRoute("eth0", "0101A8C0", 100) + defaultRoute("wlan0", "010AA8C0", 100),
       true, 2, "192.168.1.20"},
      {"no default route", "", true, 0, "192.168.1.20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDeviceTree tree;
    tree.Write("proc/net/route", header + c.route);
    tree.Remove("proc/net/ipv6_route");
    // wlan0 is made up by writing its flags, carrier and operstate. It also gets an address in the
    // reader.
    if (c.wlanUp) {
      tree.Write("sys/class/net/wlan0/flags", "0x1003\n");
      tree.Write("sys/class/net/wlan0/carrier", "1\n");
      tree.Write("sys/class/net/wlan0/operstate", "up\n");
    }
    // The lambda captures c by reference and is called during Refresh within the same iteration.
    auto addresses = [&] {
      auto list = FixtureAddresses();
      if (c.wlanUp) list.push_back({"wlan0", 4, "192.168.10.7", "255.255.255.0", kUpRunning});
      return list;
    };
    rtl::TSysNetwork net(tree.Root(), addresses);
    net.Refresh();
    EXPECT_EQ(net.BestInterfaceIndex(), c.best);
    ASSERT_FALSE(net.IPAddresses().empty());
    EXPECT_EQ(net.IPAddresses().front(), c.firstIP);
  }
}

TEST(SysComponents, NoUsableAddresses) {
  struct Case {
    const char* name;
    std::vector<rtl::TInterfaceAddress> list;
  } cases[] = {
      {"none", {}},
      {"loopback only", {{"lo", 4, "127.0.0.1", "255.0.0.0", kLoopback}}},
      {"unset address", {{"eth0", 4, "0.0.0.0", "0.0.0.0", kUpRunning}}},
      {"interface down", {{"wlan0", 4, "192.168.10.7", "255.255.255.0", IFF_BROADCAST}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDeviceTree tree;
    tree.Write("proc/net/if_inet6", "");
    rtl::TSysNetwork net(tree.Root(), [&] { return c.list; });
    net.Refresh();
    EXPECT_TRUE(net.IPAddresses().empty());
  }
}

TEST(SysComponents, LoggedOnUserFallsBackToTheProcessUser) {
  TDeviceTree tree;
  tree.Write("proc/self/loginuid", "4294967295");  // no login session
  rtl::TSysNetwork net(tree.Root(), FixtureAddresses);
  net.Refresh();
  // The user falls back to the process user, which cannot be empty and is not the fixture's
  // "alice".
  EXPECT_FALSE(net.LoggedOnUser().empty());
  EXPECT_NE(net.LoggedOnUser(), "alice");
}

TEST(SysComponents, LinkSpeedsAreClampedNotWrapped) {
  // The value is Mb/s × 1000000, clamped to the 32-bit maximum. 4294 × 10^6 fits, but 4295 × 10^6
  // = 4295000000 is over 4294967295 and is clamped. Negative or empty text gives 0.
  EXPECT_EQ(rtl::LinkSpeedBits("100"), 100000000u);
  EXPECT_EQ(rtl::LinkSpeedBits("4294"), 4294000000u);
  EXPECT_EQ(rtl::LinkSpeedBits("4295"), 4294967295u);
  EXPECT_EQ(rtl::LinkSpeedBits("10000"), 4294967295u);
  EXPECT_EQ(rtl::LinkSpeedBits("99999999999999999"), 4294967295u);
  EXPECT_EQ(rtl::LinkSpeedBits("-1"), 0u);
  EXPECT_EQ(rtl::LinkSpeedBits(""), 0u);
}

TEST(SysComponents, ParsersSkipWhatTheyCannotRead) {
  // Unreadable lines are dropped, so a header plus garbage gives no routes.
  EXPECT_TRUE(rtl::ParseRouteTable("Iface\tDestination\n garbage line\n").empty());
  // The "zz" line is not hex and is skipped. The other line's scope field "10" is read as hex
  // 0x10.
  const auto inet6 = rtl::ParseIfInet6("zz 02 40 20 80 eth0\n00000000000000000000000000000001 01 80 10 80 lo\n");
  ASSERT_EQ(inet6.size(), 1u);
  EXPECT_EQ(inet6[0].Address, "::1");
  EXPECT_EQ(inet6[0].Scope, 0x10u);
  // Lines starting with '#' or ';' are comments. Only the first name of the search line is kept.
  const rtl::TResolvConf dns = rtl::ParseResolvConf("# c\n;c\nnameserver 1.1.1.1\ndomain a.lan\nsearch b.lan c.lan\n");
  EXPECT_EQ(dns.Servers, (std::vector<std::string>{"1.1.1.1"}));
  EXPECT_EQ(dns.Search, "b.lan");  // the last line wins
}
