/*
 * Declares the card the device record keeps for each network adapter, with every value held as
 * text apart from a handful of on/off flags, plus two free functions that turn an operational
 * status and a byte count into display text. Assign fills a card from one entry of the system's
 * adapter table, while other code can fill the same card field by field through the setters.
 * Readers use the getters. A card nobody has filled holds empty texts and false flags.
 */
#pragma once

// A network adapter of the device record: a plain record of texts and flags,
// filled from the system's adapter table or from ifconfig text.

#include <cstdint>
#include <string>

#include "rtl/FormatSettings.h"
#include "xlib/xJson/lib/x.ao.h"

namespace rtl {
// Only declared here: Assign takes the table entry by const reference, so an incomplete type is
// enough and users of the card need not include the adapter-table header.
struct TNetAdapterInfo;
}

namespace wisp {

// The private fields are read and written through same-named getter and Set pairs; a setter stores
// the value exactly as given, with no checking or normalising, so values set by hand need not
// match what Assign would produce.
class tLogNetCard : public TAO {
  RTL_CLASS(tLogNetCard, TAO)

 public:
  // Defaulted: each text starts empty and each flag false through the member initialisers, which
  // is what a card reports before Assign or any setter runs.
  tLogNetCard() = default;

  // Copies an adapter of the table: numbers as unsigned decimal text,
  // address lists as delimited text, the status and size texts; `best` when
  // the adapter's index is the table's best one.
  void Assign(const rtl::TNetAdapterInfo& a, std::uint32_t bestIndex);
  using TAO::Assign;

  // Text getters return a const reference into the card, valid while the card lives and only until
  // the matching setter replaces that text.
  const std::string& Gateway_IPAddress() const { return fGateway_IPAddress; }
  void SetGateway_IPAddress(const std::string& v) { fGateway_IPAddress = v; }
  const std::string& MTU() const { return fMTU; }
  void SetMTU(const std::string& v) { fMTU = v; }
  const std::string& Name() const { return fname; }
  void SetName(const std::string& v) { fname = v; }
  const std::string& DNSServers_IPv6() const { return fDNSServers_IPv6; }
  void SetDNSServers_IPv6(const std::string& v) { fDNSServers_IPv6 = v; }
  // Flag getters return by value and give false on a card where nothing has set them.
  bool EnableDHCP() const { return fEnableDHCP; }
  void SetEnableDHCP(bool v) { fEnableDHCP = v; }
  const std::string& PrimaryWINS_IPv6() const { return fPrimaryWINS_IPv6; }
  void SetPrimaryWINS_IPv6(const std::string& v) { fPrimaryWINS_IPv6 = v; }
  const std::string& Gateway_IPAddressMask() const { return fGateway_IPAddressMask; }
  void SetGateway_IPAddressMask(const std::string& v) { fGateway_IPAddressMask = v; }
  const std::string& IPv6Address() const { return fIPv6Address; }
  void SetIPv6Address(const std::string& v) { fIPv6Address = v; }
  bool DNSEnabled() const { return fDNSEnabled; }
  void SetDNSEnabled(bool v) { fDNSEnabled = v; }
  const std::string& PrimaryWINS_IPAddress() const { return fPrimaryWINS_IPAddress; }
  void SetPrimaryWINS_IPAddress(const std::string& v) { fPrimaryWINS_IPAddress = v; }
  bool HaveWINS() const { return fHaveWINS; }
  void SetHaveWINS(bool v) { fHaveWINS = v; }
  bool IPv6Enabled() const { return fIPv6Enabled; }
  void SetIPv6Enabled(bool v) { fIPv6Enabled = v; }
  const std::string& Alias() const { return fAlias; }
  void SetAlias(const std::string& v) { fAlias = v; }
  const std::string& DHCP_IPv6() const { return fDHCP_IPv6; }
  void SetDHCP_IPv6(const std::string& v) { fDHCP_IPv6 = v; }
  const std::string& PrimaryWINS_IPAddressMask() const { return fPrimaryWINS_IPAddressMask; }
  void SetPrimaryWINS_IPAddressMask(const std::string& v) { fPrimaryWINS_IPAddressMask = v; }
  const std::string& IPAddress() const { return fIPAddress; }
  void SetIPAddress(const std::string& v) { fIPAddress = v; }
  const std::string& OperStatus() const { return fOperStatus; }
  void SetOperStatus(const std::string& v) { fOperStatus = v; }
  const std::string& AdminStatus() const { return fAdminStatus; }
  void SetAdminStatus(const std::string& v) { fAdminStatus = v; }
  bool IPv4Enabled() const { return fIPv4Enabled; }
  void SetIPv4Enabled(bool v) { fIPv4Enabled = v; }
  bool NETBIOSEnabled() const { return fNETBIOSEnabled; }
  void SetNETBIOSEnabled(bool v) { fNETBIOSEnabled = v; }
  const std::string& SecondaryWINS_IPAddress() const { return fSecondaryWINS_IPAddress; }
  void SetSecondaryWINS_IPAddress(const std::string& v) { fSecondaryWINS_IPAddress = v; }
  const std::string& DHCP_IPAddress() const { return fDHCP_IPAddress; }
  void SetDHCP_IPAddress(const std::string& v) { fDHCP_IPAddress = v; }
  const std::string& Address() const { return fAddress; }
  void SetAddress(const std::string& v) { fAddress = v; }
  const std::string& MaxSpeed() const { return fMaxSpeed; }
  void SetMaxSpeed(const std::string& v) { fMaxSpeed = v; }
  const std::string& IPAddressMask() const { return fIPAddressMask; }
  void SetIPAddressMask(const std::string& v) { fIPAddressMask = v; }
  const std::string& DNSServers() const { return FDNSServers; }
  void SetDNSServers(const std::string& v) { FDNSServers = v; }
  const std::string& AdapterName() const { return fAdapterName; }
  void SetAdapterName(const std::string& v) { fAdapterName = v; }
  const std::string& Gateway_IPv6() const { return fGateway_IPv6; }
  void SetGateway_IPv6(const std::string& v) { fGateway_IPv6 = v; }
  const std::string& SecondaryWINS_IPAddressMask() const { return fSecondaryWINS_IPAddressMask; }
  void SetSecondaryWINS_IPAddressMask(const std::string& v) { fSecondaryWINS_IPAddressMask = v; }
  const std::string& DHCP_IPAddressMask() const { return fDHCP_IPAddressMask; }
  void SetDHCP_IPAddressMask(const std::string& v) { fDHCP_IPAddressMask = v; }
  const std::string& DNSSuffix() const { return fDNSSuffix; }
  void SetDNSSuffix(const std::string& v) { fDNSSuffix = v; }
  const std::string& IntfIdx() const { return fIntfIdx; }
  void SetIntfIdx(const std::string& v) { fIntfIdx = v; }
  // Assign sets this from comparing the adapter's index with the table's best index; a card filled
  // through setters stays false unless Setbest is called.
  bool best() const { return Fbest; }
  void Setbest(bool v) { Fbest = v; }
  const std::string& Status() const { return FStatus; }
  void SetStatus(const std::string& v) { FStatus = v; }
  const std::string& Speed() const { return FSpeed; }
  void SetSpeed(const std::string& v) { FSpeed = v; }
  const std::string& OSXDetail() const { return FOSXDetail; }
  void SetOSXDetail(const std::string& v) { FOSXDetail = v; }
  const std::string& CardType() const { return FCardType; }
  void SetCardType(const std::string& v) { FCardType = v; }
  const std::string& LinkQuality() const { return FLinkQuality; }
  void SetLinkQuality(const std::string& v) { FLinkQuality = v; }
  const std::string& LinkRate() const { return FLinkRate; }
  void SetLinkRate(const std::string& v) { FLinkRate = v; }
  const std::string& LowPowerMode() const { return FLowPowerMode; }
  void SetLowPowerMode(const std::string& v) { FLowPowerMode = v; }

 private:
  // Numbers of the adapter are kept as their decimal text (Assign writes them unsigned), so an
  // empty string here means never set, not zero.
  std::string fGateway_IPAddress;
  std::string fMTU;
  std::string fname;
  std::string fDNSServers_IPv6;
  // Flags carry in-class initialisers so the defaulted constructor never leaves a bool
  // indeterminate.
  bool fEnableDHCP = false;
  std::string fPrimaryWINS_IPv6;
  std::string fGateway_IPAddressMask;
  std::string fIPv6Address;
  bool fDNSEnabled = false;
  std::string fPrimaryWINS_IPAddress;
  bool fHaveWINS = false;
  bool fIPv6Enabled = false;
  std::string fAlias;
  std::string fDHCP_IPv6;
  std::string fPrimaryWINS_IPAddressMask;
  std::string fIPAddress;
  std::string fOperStatus;
  std::string fAdminStatus;
  bool fIPv4Enabled = false;
  bool fNETBIOSEnabled = false;
  std::string fSecondaryWINS_IPAddress;
  std::string fDHCP_IPAddress;
  std::string fAddress;
  std::string fMaxSpeed;
  std::string fIPAddressMask;
  std::string FDNSServers;
  std::string fAdapterName;
  std::string fGateway_IPv6;
  std::string fSecondaryWINS_IPAddressMask;
  std::string fDHCP_IPAddressMask;
  std::string fDNSSuffix;
  std::string fIntfIdx;
  bool Fbest = false;
  std::string FStatus;
  std::string FSpeed;
  std::string FOSXDetail;
  std::string FCardType;
  std::string FLinkQuality;
  std::string FLinkRate;
  std::string FPowerMode;
  std::string FLowPowerMode;
};

// "Connected" (5), "Not connected" (0), else "Unknown".
std::string NetCardStatusText(std::uint32_t operStatus);
// A size as "1024 bytes", "1 KB", "95.37 MB", "4 GB": the largest unit the
// number exceeds, at most two decimals, no trailing zeros.
std::string SizeText(std::uint32_t n, const rtl::TFormatSettings& settings);

}  // namespace wisp
