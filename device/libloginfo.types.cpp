/*
 * Describes the network-card record and fills it from the system network layer's adapter info.
 * Assign turns each address list into delimited text, each number into unsigned decimal text and
 * copies flags and names directly. It also derives best from the interface index, Status from
 * OperStatus through NetCardStatusText and Speed from MaxSpeed through SizeText.
 */
#include "device/libloginfo.types.h"

#include <vector>

#include "rtl/Convert.h"
#include "rtl/Format.h"
#include "rtl/StringList.h"
#include "rtl/SysNetwork.h"

namespace wisp {

// Each card property is registered with both a getter and a setter, so a reader can fill every
// field of a read-mode card.
RTL_DESCRIBE(tLogNetCard, "libloginfo.types") {
  c.Published()
      .Property("Gateway_IPAddress", &tLogNetCard::Gateway_IPAddress, &tLogNetCard::SetGateway_IPAddress)
      .Property("MTU", &tLogNetCard::MTU, &tLogNetCard::SetMTU)
      .Property("Name", &tLogNetCard::Name, &tLogNetCard::SetName)
      .Property("DNSServers_IPv6", &tLogNetCard::DNSServers_IPv6, &tLogNetCard::SetDNSServers_IPv6)
      .Property("EnableDHCP", &tLogNetCard::EnableDHCP, &tLogNetCard::SetEnableDHCP)
      .Property("PrimaryWINS_IPv6", &tLogNetCard::PrimaryWINS_IPv6, &tLogNetCard::SetPrimaryWINS_IPv6)
      .Property("Gateway_IPAddressMask", &tLogNetCard::Gateway_IPAddressMask, &tLogNetCard::SetGateway_IPAddressMask)
      .Property("IPv6Address", &tLogNetCard::IPv6Address, &tLogNetCard::SetIPv6Address)
      .Property("DNSEnabled", &tLogNetCard::DNSEnabled, &tLogNetCard::SetDNSEnabled)
      .Property("PrimaryWINS_IPAddress", &tLogNetCard::PrimaryWINS_IPAddress, &tLogNetCard::SetPrimaryWINS_IPAddress)
      .Property("HaveWINS", &tLogNetCard::HaveWINS, &tLogNetCard::SetHaveWINS)
      .Property("IPv6Enabled", &tLogNetCard::IPv6Enabled, &tLogNetCard::SetIPv6Enabled)
      .Property("Alias", &tLogNetCard::Alias, &tLogNetCard::SetAlias)
      .Property("DHCP_IPv6", &tLogNetCard::DHCP_IPv6, &tLogNetCard::SetDHCP_IPv6)
      .Property("PrimaryWINS_IPAddressMask", &tLogNetCard::PrimaryWINS_IPAddressMask, &tLogNetCard::SetPrimaryWINS_IPAddressMask)
      .Property("IPAddress", &tLogNetCard::IPAddress, &tLogNetCard::SetIPAddress)
      .Property("OperStatus", &tLogNetCard::OperStatus, &tLogNetCard::SetOperStatus)
      .Property("AdminStatus", &tLogNetCard::AdminStatus, &tLogNetCard::SetAdminStatus)
      .Property("IPv4Enabled", &tLogNetCard::IPv4Enabled, &tLogNetCard::SetIPv4Enabled)
      .Property("NETBIOSEnabled", &tLogNetCard::NETBIOSEnabled, &tLogNetCard::SetNETBIOSEnabled)
      .Property("SecondaryWINS_IPAddress", &tLogNetCard::SecondaryWINS_IPAddress, &tLogNetCard::SetSecondaryWINS_IPAddress)
      .Property("DHCP_IPAddress", &tLogNetCard::DHCP_IPAddress, &tLogNetCard::SetDHCP_IPAddress)
      .Property("Address", &tLogNetCard::Address, &tLogNetCard::SetAddress)
      .Property("MaxSpeed", &tLogNetCard::MaxSpeed, &tLogNetCard::SetMaxSpeed)
      .Property("IPAddressMask", &tLogNetCard::IPAddressMask, &tLogNetCard::SetIPAddressMask)
      .Property("DNSServers", &tLogNetCard::DNSServers, &tLogNetCard::SetDNSServers)
      .Property("AdapterName", &tLogNetCard::AdapterName, &tLogNetCard::SetAdapterName)
      .Property("Gateway_IPv6", &tLogNetCard::Gateway_IPv6, &tLogNetCard::SetGateway_IPv6)
      .Property("SecondaryWINS_IPAddressMask", &tLogNetCard::SecondaryWINS_IPAddressMask, &tLogNetCard::SetSecondaryWINS_IPAddressMask)
      .Property("DHCP_IPAddressMask", &tLogNetCard::DHCP_IPAddressMask, &tLogNetCard::SetDHCP_IPAddressMask)
      .Property("DNSSuffix", &tLogNetCard::DNSSuffix, &tLogNetCard::SetDNSSuffix)
      .Property("IntfIdx", &tLogNetCard::IntfIdx, &tLogNetCard::SetIntfIdx)
      .Property("best", &tLogNetCard::best, &tLogNetCard::Setbest)
      .Property("Status", &tLogNetCard::Status, &tLogNetCard::SetStatus)
      .Property("Speed", &tLogNetCard::Speed, &tLogNetCard::SetSpeed)
      .Property("OSXDetail", &tLogNetCard::OSXDetail, &tLogNetCard::SetOSXDetail)
      .Property("CardType", &tLogNetCard::CardType, &tLogNetCard::SetCardType)
      .Property("LinkQuality", &tLogNetCard::LinkQuality, &tLogNetCard::SetLinkQuality)
      .Property("LinkRate", &tLogNetCard::LinkRate, &tLogNetCard::SetLinkRate)
      .Property("LowPowerMode", &tLogNetCard::LowPowerMode, &tLogNetCard::SetLowPowerMode);
}

namespace {
// A list as delimited text: comma-separated, items with blanks, control
// characters, commas or quotes enclosed in double quotes.
std::string Delimited(const std::vector<std::string>& items) {
  // The items go into a temporary string list in order, and DelimitedText renders that list.
  rtl::TStringList list;
  for (const std::string& s : items) list.Add(s);
  return list.DelimitedText();
}
}  // namespace

// Assign overwrites every property except OSXDetail, CardType, LinkQuality, LinkRate and
// LowPowerMode. Those five keep whatever value a reused card already held.
void tLogNetCard::Assign(const rtl::TNetAdapterInfo& a, std::uint32_t bestIndex) {
  fGateway_IPAddress = Delimited(a.Gateway_IPAddress);
  fMTU = rtl::UIntToStr(a.MTU);
  fname = a.Name;
  fDNSServers_IPv6 = Delimited(a.DNSServers_IPv6);
  fEnableDHCP = a.EnableDHCP;
  fPrimaryWINS_IPv6 = Delimited(a.PrimaryWINS_IPv6);
  fGateway_IPAddressMask = Delimited(a.Gateway_IPAddressMask);
  fIPv6Address = Delimited(a.IPv6Address);
  fDNSEnabled = a.DNSEnabled;
  fPrimaryWINS_IPAddress = Delimited(a.PrimaryWINS_IPAddress);
  fHaveWINS = a.HaveWINS;
  fIPv6Enabled = a.IPv6Enabled;
  fAlias = a.Alias;
  fDHCP_IPv6 = Delimited(a.DHCP_IPv6);
  fPrimaryWINS_IPAddressMask = Delimited(a.PrimaryWINS_IPAddressMask);
  fIPAddress = Delimited(a.IPAddress);
  // The raw number is kept as text here, while Status holds its wording, e.g. 5 gives OperStatus
  // "5" and Status "Connected".
  fOperStatus = rtl::UIntToStr(a.OperStatus);
  fAdminStatus = rtl::UIntToStr(a.AdminStatus);
  fIPv4Enabled = a.IPv4Enabled;
  fNETBIOSEnabled = a.NETBIOSEnabled;
  fSecondaryWINS_IPAddress = Delimited(a.SecondaryWINS_IPAddress);
  fDHCP_IPAddress = Delimited(a.DHCP_IPAddress);
  fAddress = a.Address;
  fMaxSpeed = rtl::UIntToStr(a.MaxSpeed);
  fIPAddressMask = Delimited(a.IPAddressMask);
  FDNSServers = Delimited(a.DNSServers);
  fAdapterName = a.AdapterName;
  fGateway_IPv6 = Delimited(a.Gateway_IPv6);
  fSecondaryWINS_IPAddressMask = Delimited(a.SecondaryWINS_IPAddressMask);
  fDHCP_IPAddressMask = Delimited(a.DHCP_IPAddressMask);
  fDNSSuffix = a.DNSSuffix;
  fIntfIdx = rtl::UIntToStr(a.IntfIdx);
  // best is true only for the adapter whose index equals the caller's best index, e.g. IntfIdx 7
  // with bestIndex 7.
  Fbest = a.IntfIdx == bestIndex;
  FStatus = NetCardStatusText(a.OperStatus);
  // Speed is the same MaxSpeed that is stored as text just above, rendered with size units by
  // SizeText.
  FSpeed = SizeText(a.MaxSpeed, rtl::CurrentFormatSettings());
}

// Only 0 and 5 have a wording; every other value maps to "Unknown".
std::string NetCardStatusText(std::uint32_t operStatus) {
  switch (operStatus) {
    case 0: return "Not connected";
    case 5: return "Connected";
    default: return "Unknown";
  }
}

// Each tier is chosen by a strict comparison, so exactly 1024 stays in bytes, while 1500 gives
// 1500/1024 = 1.46484375, formatted as "1.46 KB". Likewise, 3000000 gives about 2.861, formatted
// as "2.86 MB".
std::string SizeText(std::uint32_t n, const rtl::TFormatSettings& settings) {
  // These are powers of 1024, held as double so that each division yields a fraction.
  constexpr double kKB = 1024, kMB = 1048576, kGB = 1073741824;
  if (n > kGB) return rtl::FormatFloat("#.## GB", n / kGB, settings);
  if (n > kMB) return rtl::FormatFloat("#.## MB", n / kMB, settings);
  if (n > kKB) return rtl::FormatFloat("#.## KB", n / kKB, settings);
  return rtl::FormatFloat("#.## bytes", n, settings);
}

}  // namespace wisp
