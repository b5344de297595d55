/*
 * Builds a snapshot of the machine's network adapters, the best interface, usable IP and MAC lists
 * and the logged-on user. It reads sysfs, proc/net and resolv.conf files under a root folder, plus
 * an injected address-list reader. The free parsers turn each /proc text into entry vectors and
 * skip lines they cannot read. Refresh merges all of these by interface name in a map, then moves
 * the entries into adapters_ sorted by interface index. Only after that does it build the ordered
 * lists, so every accessor reads what the latest Refresh left.
 */
#include "rtl/SysNetwork.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <pwd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>

#include "rtl/Convert.h"
#include "rtl/Files.h"
#include "rtl/SysInfo.h"
#include "rtl/Text.h"

namespace rtl {
namespace {

// Compared with the number in an adapter's type file, as a second loopback test beside the
// IFF_LOOPBACK bit of its flags file.
constexpr std::uint32_t kArphrdLoopback = 772;

// Blank-separated fields of one line, without empty ones.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

// Non-blank lines, each with trailing blanks (a '\r' included) stripped. An empty text gives no
// lines, because the single empty part SplitString returns is dropped.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  for (std::string& line : SplitString(text, "\n"))
    if (!Trim(line).empty()) out.emplace_back(TrimRight(line));
  return out;
}

// Accepts plain hex digits of either case, with no "0x" prefix. At most 16 digits are allowed, so
// the value fits 64 bits: "1F" gives 31. On false the output must not be used.
bool ParseHex(std::string_view s, std::uint64_t& value) {
  if (s.empty() || s.size() > 16) return false;
  value = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    value = value * 16 + static_cast<std::uint64_t>(d);
  }
  return true;
}

// An IPv4 address the kernel printed as the hex of its in-memory word.
bool HexIPv4(std::string_view hex, std::string& text) {
  std::uint64_t v = 0;
  if (hex.size() != 8 || !ParseHex(hex, v)) return false;
  // Copying the parsed word back into memory restores network byte order. On a little-endian host
  // "0101A8C0" becomes bytes C0 A8 01 01, that is 192.168.1.1.
  const auto word = static_cast<std::uint32_t>(v);
  in_addr a{};
  std::memcpy(&a, &word, sizeof word);
  char buf[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &a, buf, sizeof buf)) return false;
  text = buf;
  return true;
}

// An IPv6 address written as 32 hex digits in network order.
bool HexIPv6(std::string_view hex, std::string& text) {
  if (hex.size() != 32) return false;
  in6_addr a{};
  // Each two-digit pair is one byte in order, so no byte swapping is involved.
  for (size_t i = 0; i < 16; ++i) {
    std::uint64_t b = 0;
    if (!ParseHex(hex.substr(2 * i, 2), b)) return false;
    a.s6_addr[i] = static_cast<std::uint8_t>(b);
  }
  char buf[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET6, &a, buf, sizeof buf)) return false;
  text = buf;
  return true;
}

std::string AddressText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (!sa) return {};
  if (sa->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  else if (sa->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  return buf;
}

// "1500\n" gives 1500. Negative or unreadable text gives 0, and values above 32 bits clamp to
// 4294967295.
std::uint32_t ToUInt32(std::string_view text) {
  std::int64_t v = 0;
  if (!TryStrToInt64(Trim(text), v) || v < 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// The flags file writes hex with a prefix, e.g. "0x1003", which gives 4099 with IFF_UP set.
// Unreadable text gives 0, so every flag reads as clear.
unsigned HexFlags(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.starts_with("0x") || t.starts_with("0X")) t.remove_prefix(2);
  std::uint64_t v = 0;
  return ParseHex(t, v) ? static_cast<unsigned>(v) : 0;
}

// The account name of a user id: <root>/etc/passwd first, then the system's
// user database when the tree is this machine's.
std::string UserOfUid(const std::string& root, std::uint32_t uid) {
  // passwd lines are name:password:uid:... The uid field must equal the decimal text exactly, and
  // the first matching line with a non-empty name wins.
  for (const std::string& line : Lines(ReadFileUnder(root, "etc/passwd"))) {
    const std::vector<std::string> parts = SplitString(line, ":");
    if (parts.size() > 2 && parts[2] == UIntToStr(uid) && !parts[0].empty()) return parts[0];
  }
  // Keeps a fixture tree from falling through to this host's user database.
  if (root != "/") return {};
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A nonzero result, for example a buffer too small for the entry, or no entry at all gives an
  // empty name.
  if (getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_name)
    return found->pw_name;
  return {};
}

}  // namespace

// Entries with no address or another family, such as link-layer ones, are skipped. Names and
// addresses are copied into strings before the list is freed. A failed getifaddrs returns before
// there is anything to free.
std::vector<TInterfaceAddress> LocalAddresses() {
  std::vector<TInterfaceAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6))
      continue;
    TInterfaceAddress e;
    e.Name = a->ifa_name ? a->ifa_name : "";
    e.Version = a->ifa_addr->sa_family == AF_INET ? 4 : 6;
    e.Address = AddressText(a->ifa_addr);
    if (e.Version == 4) e.Netmask = AddressText(a->ifa_netmask);
    e.Flags = a->ifa_flags;
    out.push_back(std::move(e));
  }
  freeifaddrs(list);
  return out;
}

bool TRouteEntry::IsDefault() const {
  return (Destination == "0.0.0.0" || Destination == "::") && (Mask == "0.0.0.0" || Mask == "0");
}

std::vector<TRouteEntry> ParseRouteTable(std::string_view text) {
  std::vector<TRouteEntry> out;
  for (const std::string& line : Lines(text)) {
    const std::vector<std::string> f = Fields(line);
    std::uint64_t flags = 0;
    TRouteEntry r;
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the header
    // line fails the hex test.
    if (f.size() < 8 || !HexIPv4(f[1], r.Destination) || !HexIPv4(f[2], r.Gateway) ||
        !ParseHex(f[3], flags) || !HexIPv4(f[7], r.Mask))
      continue;
    r.Iface = f[0];
    // Flags are hex, e.g. "0003" for RTF_UP|RTF_GATEWAY, while Metric is decimal.
    r.Flags = static_cast<unsigned>(flags);
    r.Metric = ToUInt32(f[6]);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<TRouteEntry> ParseIPv6RouteTable(std::string_view text) {
  std::vector<TRouteEntry> out;
  for (const std::string& line : Lines(text)) {
    // dest plen src plen next-hop metric refcnt use flags iface
    const std::vector<std::string> f = Fields(line);
    std::uint64_t plen = 0, metric = 0, flags = 0;
    TRouteEntry r;
    // Source address, source prefix, refcount and use are read past. plen, metric and flags are
    // hex, so a plen of "40" is stored as Mask "64".
    if (f.size() < 10 || !HexIPv6(f[0], r.Destination) || !ParseHex(f[1], plen) ||
        !HexIPv6(f[4], r.Gateway) || !ParseHex(f[5], metric) || !ParseHex(f[8], flags))
      continue;
    r.Mask = UIntToStr(plen);
    // A hex metric of up to 16 digits can exceed 32 bits, so it is clamped rather than truncated.
    r.Metric = static_cast<std::uint32_t>(std::min<std::uint64_t>(metric, 0xFFFFFFFFu));
    r.Flags = static_cast<unsigned>(flags);
    r.Iface = f[9];
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<TInet6Entry> ParseIfInet6(std::string_view text) {
  std::vector<TInet6Entry> out;
  for (const std::string& line : Lines(text)) {
    // address index prefix-length scope flags name
    const std::vector<std::string> f = Fields(line);
    std::uint64_t index = 0, scope = 0;
    TInet6Entry e;
    // Index and scope are hex, and the prefix length and flags fields are not kept. A scope of
    // "20" becomes 0x20.
    if (f.size() < 6 || !HexIPv6(f[0], e.Address) || !ParseHex(f[1], index) || !ParseHex(f[3], scope))
      continue;
    e.Index = static_cast<std::uint32_t>(index);
    e.Scope = static_cast<unsigned>(scope);
    e.Iface = f[5];
    out.push_back(std::move(e));
  }
  return out;
}

TResolvConf ParseResolvConf(std::string_view text) {
  TResolvConf out;
  for (const std::string& line : Lines(text)) {
    const std::vector<std::string> f = Fields(line);
    // Lines with fewer than two words and comment lines are skipped. Every nameserver is kept in
    // order, but search/domain keeps only its first word, and a later such line overwrites an
    // earlier one.
    if (f.size() < 2 || f[0].starts_with('#') || f[0].starts_with(';')) continue;
    if (f[0] == "nameserver") out.Servers.push_back(f[1]);
    else if (f[0] == "search" || f[0] == "domain") out.Search = f[1];
  }
  return out;
}

std::uint32_t OperStatusOf(std::string_view operstate, bool carrier) {
  const std::string_view s = Trim(operstate);
  if (s == "up") return 5;
  if (s == "unknown" && carrier) return 5;
  if (s == "dormant" || s == "testing") return 3;
  return 0;
}

std::uint32_t LinkSpeedBits(std::string_view megabits) {
  std::int64_t mb = 0;
  if (!TryStrToInt64(Trim(megabits), mb) || mb <= 0) return 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // "1000" gives 1000000000. "10000" exceeds 4294, the 32-bit maximum over a million, so it clamps
  // to 4294967295; "-1" gives 0.
  return static_cast<std::uint32_t>(mb > kMax / 1000000 ? kMax : std::min(mb * 1000000, kMax));
}

TSysNetwork::TSysNetwork(std::string root, TAddressReader addresses)
    : root_(std::move(root)), addresses_(std::move(addresses)) {}

void TSysNetwork::Refresh() {
  // Every result is reset first, so nothing from the previous read survives one that finds less.
  adapters_.clear();
  ips_.clear();
  macs_.clear();
  best_ = 0;

  // The adapters: one per folder of sys/class/net, plus any interface the
  // address list names that has none (a tree without /sys).
  std::map<std::string, TNetAdapterInfo> byName;
  const std::string netDir = JoinPath(root_, "sys/class/net", '/');
  std::error_code ec;
  // The error_code overloads end the loop quietly when the folder is missing or unreadable,
  // instead of throwing.
  for (std::filesystem::directory_iterator it(netDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string dir = "sys/class/net/" + name + "/";
    auto read = [&](const char* file) { return std::string(Trim(ReadFileUnder(root_, dir + file))); };
    TNetAdapterInfo& a = byName[name];
    a.Name = a.AdapterName = name;
    a.Alias = read("ifalias");
    a.Address = read("address");
    // An all-zero MAC counts as none, which keeps it out of MACAddresses.
    if (a.Address == "00:00:00:00:00:00") a.Address.clear();
    a.MTU = ToUInt32(read("mtu"));
    a.IntfIdx = ToUInt32(read("ifindex"));
    a.MaxSpeed = LinkSpeedBits(read("speed"));
    const unsigned flags = HexFlags(read("flags"));
    a.Loopback = (flags & IFF_LOOPBACK) || ToUInt32(read("type")) == kArphrdLoopback;
    // The flags file holds no IFF_RUNNING: operstate and carrier tell it.
    a.AdminStatus = (flags & IFF_UP) ? 1 : 2;
    a.OperStatus = OperStatusOf(read("operstate"), read("carrier") == "1");
    // Administrative up alone is not enough: the link must also read operational (5).
    a.Up = (flags & IFF_UP) && a.OperStatus == 5;
  }

  // IPv6 entries are skipped here, because IPv6 addresses come from if_inet6 below along with
  // their scope.
  const std::vector<TInterfaceAddress> addresses = addresses_ ? addresses_() : std::vector<TInterfaceAddress>{};
  for (const TInterfaceAddress& e : addresses) {
    if (e.Version != 4) continue;
    // An adapter already read from sysfs keeps its statuses. One without a folder takes them from
    // the list's flags, with IFF_RUNNING standing in for operstate.
    auto [it, added] = byName.try_emplace(e.Name);
    TNetAdapterInfo& a = it->second;
    if (added) {
      a.Name = a.AdapterName = e.Name;
      a.Loopback = e.Flags & IFF_LOOPBACK;
      a.Up = (e.Flags & IFF_UP) && (e.Flags & IFF_RUNNING);
      a.AdminStatus = (e.Flags & IFF_UP) ? 1 : 2;
      a.OperStatus = a.Up ? 5 : 0;
    }
    a.IPAddress.push_back(e.Address);
    a.IPAddressMask.push_back(e.Netmask);
  }
  // Addresses of interfaces with no adapter are dropped, and only scope 0 counts as global.
  for (const TInet6Entry& e : ParseIfInet6(ReadFileUnder(root_, "proc/net/if_inet6"))) {
    auto it = byName.find(e.Iface);
    if (it == byName.end()) continue;
    it->second.IPv6Address.push_back(e.Address);
    if (e.Scope == 0) it->second.GlobalIPv6.push_back(e.Address);
  }

  auto usable = [&](const std::string& iface) {
    auto it = byName.find(iface);
    return it != byName.end() && it->second.Up && !it->second.Loopback;
  };
  // Picks the lowest metric among up default routes on usable adapters, and a tie keeps the first.
  // best_ is only set while it is still 0, so IPv6 decides only when IPv4 found none. Defaults on
  // eth0 with metric 100 and wlan0 with metric 600 make best_ eth0's index.
  auto pickBest = [&](const std::vector<TRouteEntry>& routes) {
    const TRouteEntry* best = nullptr;
    for (const TRouteEntry& r : routes)
      if (r.IsDefault() && (r.Flags & RTF_UP) && usable(r.Iface) && (!best || r.Metric < best->Metric))
        best = &r;
    if (best && !best_) best_ = byName[best->Iface].IntfIdx;
  };
  const std::vector<TRouteEntry> routes4 = ParseRouteTable(ReadFileUnder(root_, "proc/net/route"));
  const std::vector<TRouteEntry> routes6 = ParseIPv6RouteTable(ReadFileUnder(root_, "proc/net/ipv6_route"));
  for (const TRouteEntry& r : routes4) {
    auto it = byName.find(r.Iface);
    // Only default routes through a gateway feed the gateway lists. For IPv6 a non-zero next hop
    // is the same test.
    if (it == byName.end() || !r.IsDefault() || !(r.Flags & RTF_GATEWAY)) continue;
    it->second.Gateway_IPAddress.push_back(r.Gateway);
    it->second.Gateway_IPAddressMask.push_back(r.Mask);
  }
  for (const TRouteEntry& r : routes6) {
    auto it = byName.find(r.Iface);
    if (it == byName.end() || !r.IsDefault() || r.Gateway == "::") continue;
    it->second.Gateway_IPv6.push_back(r.Gateway);
  }
  pickBest(routes4);
  pickBest(routes6);

  // DNS is the system's, not an adapter's: every adapter that is up and not
  // loopback uses it.
  std::string resolv = ReadFileUnder(root_, "run/systemd/resolve/resolv.conf");
  if (resolv.empty()) resolv = ReadFileUnder(root_, "etc/resolv.conf");
  const TResolvConf dns = ParseResolvConf(resolv);

  for (auto& [name, a] : byName) {
    a.IPv4Enabled = !a.IPAddress.empty();
    a.IPv6Enabled = !a.IPv6Address.empty();
    if (a.Up && !a.Loopback) {
      for (const std::string& s : dns.Servers)
        (s.find(':') == std::string::npos ? a.DNSServers : a.DNSServers_IPv6).push_back(s);
      a.DNSSuffix = dns.Search;
      a.DNSEnabled = !dns.Servers.empty();
    }
    // Map order is by name. The stable sort below reorders by index and keeps name order among
    // equal indices, such as address-only adapters, which have index 0.
    adapters_.push_back(std::move(a));
  }
  std::stable_sort(adapters_.begin(), adapters_.end(),
                   [](const TNetAdapterInfo& x, const TNetAdapterInfo& y) { return x.IntfIdx < y.IntfIdx; });

  // The lists: the best adapter first, then the others in table order.
  std::vector<const TNetAdapterInfo*> order;
  for (const TNetAdapterInfo& a : adapters_)
    if (best_ && a.IntfIdx == best_) order.insert(order.begin(), &a);
    else order.push_back(&a);
  for (const TNetAdapterInfo* a : order) {
    // MACs are listed even for adapters that are down, but IPs only for adapters that are up.
    // Loopback contributes neither.
    if (a->Loopback) continue;
    if (!a->Address.empty()) macs_.push_back(a->Address);
    if (!a->Up) continue;
    for (const std::string& ip : a->IPAddress)
      if (ip != "0.0.0.0" && !ip.empty()) ips_.push_back(ip);
  }
  // A second pass, so every IPv4 address precedes any global IPv6 one across all adapters.
  for (const TNetAdapterInfo* a : order)
    if (a->Up && !a->Loopback) ips_.insert(ips_.end(), a->GlobalIPv6.begin(), a->GlobalIPv6.end());

  // loginuid is unset (4294967295) for processes outside a login session.
  std::int64_t uid = -1;
  // A readable loginuid from 0 to 4294967294 is looked up. Otherwise, or when no name is found,
  // the process's own user is used.
  if (TryStrToInt64(Trim(ReadFileUnder(root_, "proc/self/loginuid")), uid) && uid >= 0 &&
      uid < 4294967295LL)
    user_ = UserOfUid(root_, static_cast<std::uint32_t>(uid));
  else
    user_.clear();
  if (user_.empty()) user_ = UserName();
}

}  // namespace rtl
