/*
 * Answers the address questions from one replaceable address reader: each listing goes through
 * Addresses(), which calls whatever reader is installed, so SetAddressReader can swap the source.
 * The text helpers split an IPv4 address on dots and rebuild it, and GetAll chains the IPv4 filter
 * with range expansion.
 */
#include "device/libnetutils.h"

#include <vector>

#include "rtl/SysInfo.h"
#include "rtl/Text.h"

namespace wisp {

RTL_DESCRIBE(tnw, "libnetutils") {}

namespace {

// A function-local static, built on first use, so the default reader exists before any caller
// needs it regardless of static initialisation order.
rtl::TAddressReader& Reader() {
  static rtl::TAddressReader reader = rtl::LocalAddresses;
  return reader;
}

std::vector<rtl::TInterfaceAddress> Addresses() {
  const rtl::TAddressReader reader = Reader();
  // An empty reader yields an empty list instead of calling an empty function object.
  return reader ? reader() : std::vector<rtl::TInterfaceAddress>{};
}

// The dot-separated parts of an IPv4 address; at least four or it raises.
std::vector<std::string> Parts(const std::string& aip) {
  std::vector<std::string> parts = rtl::SplitString(aip, ".");
  if (parts.size() < 4) throw tnw::EInvalidAddress("Not an IPv4 address: \"" + aip + "\"");
  return parts;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "." : "") + parts[i];
  return out;
}

}  // namespace

rtl::TAddressReader tnw::SetAddressReader(rtl::TAddressReader reader) {
  // The old reader is moved out before the new one is stored; passing an empty reader restores
  // rtl::LocalAddresses.
  rtl::TAddressReader previous = std::move(Reader());
  Reader() = reader ? std::move(reader) : rtl::TAddressReader(rtl::LocalAddresses);
  return previous;
}

std::string tnw::GetHostName() { return rtl::ComputerName(); }

std::unique_ptr<rtl::TStringList> tnw::GetIPNew() {
  auto list = std::make_unique<rtl::TStringList>();
  for (const rtl::TInterfaceAddress& a : Addresses()) list->Add(a.Address);
  return list;
}

std::unique_ptr<rtl::TStringList> tnw::getips(bool adot0) {
  auto list = std::make_unique<rtl::TStringList>();
  for (const rtl::TInterfaceAddress& a : Addresses()) {
    if (a.Version != 4 || a.Address.empty() || a.Address == "127.0.0.1" || a.Address == "0.0.0.0")
      continue;
    list->Add(adot0 ? dot0(a.Address) : a.Address);
  }
  return list;
}

std::string tnw::dot0(const std::string& aip) {
  std::vector<std::string> parts = Parts(aip);
  // Parts has guaranteed at least four parts, so index 3 exists; parts beyond the fourth stay,
  // e.g. "1.2.3.4.5" becomes "1.2.3.0.5".
  parts[3] = "0";
  return Joined(parts);
}

std::string tnw::ChopLast(const std::string& aip) {
  std::vector<std::string> parts = Parts(aip);
  parts.erase(parts.begin() + 3);
  return Joined(parts);
}

// Only the suffix is checked, so "10.0" also counts as a range, and GetRange would then raise
// EInvalidAddress through ChopLast.
bool tnw::IsRange(const std::string& aip) { return aip.ends_with(".0"); }

std::unique_ptr<rtl::TStringList> tnw::GetRange(const std::string& arange) {
  auto list = std::make_unique<rtl::TStringList>();
  const std::string prefix = ChopLast(arange) + ".";
  for (int n = 1; n <= 254; ++n) list->Add(prefix + std::to_string(n));
  return list;
}

// alist must not be null; entries are appended to what it already holds, never cleared.
void tnw::GetAll(bool adot0, rtl::TStrings* alist) {
  const std::unique_ptr<rtl::TStringList> ips = getips(adot0);
  for (int i = 0; i < ips->Count(); ++i) {
    const std::string ip = (*ips)[i];
    if (IsRange(ip)) alist->AddStrings(*GetRange(ip));
    else alist->Add(ip);
  }
}

}  // namespace wisp
