#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// One address of one interface, as the system's address list gives it.
struct TInterfaceAddress {
  std::string Name;      // interface name ("eth0")
  int Version = 4;       // 4 or 6
  std::string Address;   // "192.168.1.20", "fe80::1"
  std::string Netmask;   // "255.255.255.0" (IPv4), else empty
  unsigned Flags = 0;    // IFF_* of the interface
};

// The machine's address list (getifaddrs), in the system's order; IPv4 and
// IPv6 entries only. Empty when the list cannot be read.
std::vector<TInterfaceAddress> LocalAddresses();
using TAddressReader = std::function<std::vector<TInterfaceAddress>()>;

// One adapter of the TCP/IP adapter table. Linux has no source for WINS,
// NetBIOS and DHCP lease details: those lists stay empty, those flags false.
struct TNetAdapterInfo {
  std::string Name, Alias, AdapterName;
  std::string Address;  // MAC "aa:bb:cc:dd:ee:ff", empty when the link has none
  std::uint32_t MaxSpeed = 0;  // bits per second, clamped to 32 bits
  std::uint32_t MTU = 0;
  std::uint32_t AdminStatus = 0;  // 1 up, 2 down
  std::uint32_t OperStatus = 0;   // 0 not operational, 3 connecting, 5 operational
  std::uint32_t IntfIdx = 0;
  bool EnableDHCP = false, HaveWINS = false, DNSEnabled = false, NETBIOSEnabled = false;
  bool IPv4Enabled = false, IPv6Enabled = false;
  bool Loopback = false;
  bool Up = false;  // administratively up and operational
  std::vector<std::string> IPAddress, IPAddressMask;
  std::vector<std::string> Gateway_IPAddress, Gateway_IPAddressMask;
  std::vector<std::string> DHCP_IPAddress, DHCP_IPAddressMask;
  std::vector<std::string> PrimaryWINS_IPAddress, PrimaryWINS_IPAddressMask;
  std::vector<std::string> SecondaryWINS_IPAddress, SecondaryWINS_IPAddressMask;
  std::vector<std::string> DNSServers;
  std::vector<std::string> IPv6Address, Gateway_IPv6, DHCP_IPv6, PrimaryWINS_IPv6, DNSServers_IPv6;
  std::string DNSSuffix;
  std::vector<std::string> GlobalIPv6;  // the IPv6 addresses of global scope
};

// The network part of the system-information components: adapters from
// <root>/sys/class/net, addresses from the address list, routes, DNS and the
// logged-on user from the tree under a root folder ("/" for this machine).
// Holds what the last Refresh read; nothing raises.
class TSysNetwork {
 public:
  explicit TSysNetwork(std::string root = "/", TAddressReader addresses = LocalAddresses);

  void Refresh();

  // The adapter table in interface-index order.
  const std::vector<TNetAdapterInfo>& Adapters() const { return adapters_; }
  // The index of the adapter of the default route with the lowest metric
  // among adapters that are up and not loopback; 0 when there is none.
  std::uint32_t BestInterfaceIndex() const { return best_; }
  // Usable addresses: of adapters that are up and not loopback, without
  // 0.0.0.0; the best adapter's first, IPv4 before global IPv6.
  const std::vector<std::string>& IPAddresses() const { return ips_; }
  // MAC addresses of adapters that are not loopback and have one; the best
  // adapter's first.
  const std::vector<std::string>& MACAddresses() const { return macs_; }
  // The user of the login session (<root>/proc/self/loginuid), else the
  // process's user.
  const std::string& LoggedOnUser() const { return user_; }

 private:
  std::string root_;
  TAddressReader addresses_;
  std::vector<TNetAdapterInfo> adapters_;
  std::uint32_t best_ = 0;
  std::vector<std::string> ips_, macs_;
  std::string user_;
};

// The parsers behind TSysNetwork; none raises, lines they cannot read are
// skipped.

struct TRouteEntry {
  std::string Iface;
  std::string Destination, Gateway, Mask;  // address texts
  unsigned Flags = 0;                      // RTF_*
  std::uint32_t Metric = 0;
  bool IsDefault() const;  // destination and mask both all-zero
};
// /proc/net/route (IPv4; hex fields in the kernel's byte order).
std::vector<TRouteEntry> ParseRouteTable(std::string_view text);
// /proc/net/ipv6_route (Mask holds the prefix length in decimal).
std::vector<TRouteEntry> ParseIPv6RouteTable(std::string_view text);

struct TInet6Entry {
  std::string Iface, Address;
  std::uint32_t Index = 0;
  unsigned Scope = 0;  // 0 global, 0x10 host, 0x20 link
};
// /proc/net/if_inet6.
std::vector<TInet6Entry> ParseIfInet6(std::string_view text);

struct TResolvConf {
  std::vector<std::string> Servers;  // in file order, IPv4 and IPv6 mixed
  std::string Search;                // first domain of the last search/domain line
};
TResolvConf ParseResolvConf(std::string_view text);

// The operational status number of an interface from its operstate text and
// carrier: "up" (or "unknown" with a carrier, as loopback reads) 5;
// "dormant" and "testing" 3; anything else 0.
std::uint32_t OperStatusOf(std::string_view operstate, bool carrier);
// Link speed in Mb/s as the kernel writes it ("-1" when unknown) to bits per
// second, clamped to 32 bits.
std::uint32_t LinkSpeedBits(std::string_view megabits);

}  // namespace rtl
