#pragma once

// The device record: computer and user, operating system, hardware, network
// addresses and adapters, screens, executable name and version of the
// process a log client runs in. A live record computes each published
// property when it is read; a read-mode record returns what was stored.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/libloginfo.types.h"
#include "rtl/Generics.h"
#include "rtl/Object.h"
#include "rtl/StringList.h"
#include "rtl/SysBios.h"
#include "rtl/SysNetwork.h"
#include "rtl/SysOS.h"
#include "rtl/UIServices.h"

namespace wisp {

using TNetCardList = rtl::generics::TObjectList<tLogNetCard>;

class tLogInfo : public rtl::TObject {
  RTL_CLASS(tLogInfo, rtl::TObject)

 public:
  // A read-mode record with an empty adapter list.
  tLogInfo();
  ~tLogInfo() override;

  // A live record over the tree under `root` ("/": this machine) and the
  // address list `addresses`. Does not gather yet.
  static std::unique_ptr<tLogInfo> createAndGet(const std::string& root = "/",
                                                rtl::TAddressReader addresses = rtl::LocalAddresses);

  // Refreshes the system information, renders the JSON text and the
  // key=value lines; never raises (a failure lands in ParseError).
  void GetInfo();
  // GetInfo unless the record has been gathered.
  void GetInfoIf();
  // The primary display: the last one the screen service marks primary,
  // else the first, else an empty one.
  static rtl::TDisplay GetPrimaryDisplay();
  // The usable addresses as a new list (the caller owns it).
  std::unique_ptr<rtl::TStringList> IPsAsList() const;
  // Adapters from ifconfig text (macOS form); the caller owns the list and
  // its cards.
  std::unique_ptr<TNetCardList> ParseIFConfig(const std::string& s);

  bool gotinfo() const { return Fgotinfo; }
  bool ReadMode() const { return FReadMode; }
  // JSON text of the last GetInfo.
  const std::string& json() const { return fjson; }
  // key=value lines of the last GetInfo, one per record member but NetCards.
  rtl::TStringList* SL() const { return fSL.get(); }
  const std::string& ParseError() const { return fParseError; }

  // The published properties (see the .cpp for what a live record computes).
  std::string DeviceID() const;
  std::string DeviceName() const;
  std::string DeviceOS() const;
  std::string DeviceOSVersion() const;
  std::string DevPlatform() const;
  std::string DeviceIP() const;
  std::string DeviceIPs() const;
  std::string DeviceBattery() const;
  std::string DeviceModel() const;
  std::string DeviceVendor() const;
  std::string DeviceUser() const;
  std::string AppName() const;
  std::string AppEXE() const;
  std::string AppVer() const;
  std::int32_t DeviceScreenCount() const;
  std::string DeviceScreenSize() const;
  std::string DeviceScale() const;
  std::int32_t DeviceWidth() const;
  std::int32_t DeviceHeight() const;
  std::string DeviceMAC() const;
  std::string DeviceHostName() const;
  TNetCardList* NetCards() const;
  const std::string& Custom1() const { return FCustom1; }
  const std::string& Custom2() const { return FCustom2; }

  // Writers store the field (what a reader fills a read-mode record with).
  void SetDeviceID(const std::string& v) { FDeviceID = v; }
  void SetDeviceName(const std::string& v) { FDeviceName = v; }
  void SetDeviceOS(const std::string& v) { FDeviceOS = v; }
  void SetDeviceOSVersion(const std::string& v) { FDeviceOSVersion = v; }
  void SetDevPlatform(const std::string& v) { FDevPlatform = v; }
  void SetDeviceIP(const std::string& v) { FDeviceIP = v; }
  void SetDeviceIPs(const std::string& v) { FDeviceIPs = v; }
  void SetDeviceBattery(const std::string& v) { FDeviceBattery = v; }
  void SetDeviceModel(const std::string& v) { FDeviceModel = v; }
  void SetDeviceVendor(const std::string& v) { FDeviceVendor = v; }
  void SetDeviceUser(const std::string& v) { FDeviceUser = v; }
  void SetAppName(const std::string& v) { FAppName = v; }
  void SetAppEXE(const std::string& v) { FAppEXE = v; }
  void SetAppVer(const std::string& v) { FAppVer = v; }
  void SetDeviceScreenCount(const std::int32_t& v) { FDeviceScreenCount = v; }
  void SetDeviceScreenSize(const std::string& v) { FDeviceScreenSize = v; }
  void SetDeviceScale(const std::string& v) { FDeviceScale = v; }
  void SetDeviceWidth(const std::int32_t& v) { FDeviceWidth = v; }
  void SetDeviceHeight(const std::int32_t& v) { FDeviceHeight = v; }
  void SetDeviceMAC(const std::string& v) { FDeviceMAC = v; }
  void SetDeviceHostName(const std::string& v) { FDeviceHostName = v; }
  void SetCustom1(const std::string& v) { FCustom1 = v; }
  void SetCustom2(const std::string& v) { FCustom2 = v; }

 private:
  // Live reads store what they compute: the fields are a cache that reads
  // fill.
  mutable std::string FDeviceID;
  mutable std::string FDeviceName;
  mutable std::string FDeviceOS;
  mutable std::string FDeviceOSVersion;
  mutable std::string FDevPlatform;
  mutable std::string FDeviceIP;
  mutable std::string FDeviceIPs;
  mutable std::string FDeviceBattery;
  mutable std::string FDeviceModel;
  mutable std::string FDeviceVendor;
  mutable std::string FDeviceUser;
  mutable std::string FAppName;
  mutable std::string FAppEXE;
  mutable std::string FAppVer;
  mutable std::int32_t FDeviceScreenCount = 0;
  mutable std::string FDeviceScreenSize;
  mutable std::string FDeviceScale;
  bool Fgotinfo = false;
  mutable std::int32_t FDeviceWidth = 0;
  mutable std::int32_t FDeviceHeight = 0;
  mutable std::string FDeviceMAC;
  mutable std::string FDeviceHostName;
  mutable TNetCardList* FNetCards = nullptr;
  std::string FCustom1;
  std::string FCustom2;
  std::unique_ptr<rtl::TSysNetwork> SysNetwork;
  std::unique_ptr<rtl::TSysOS> SysOS;
  std::unique_ptr<rtl::TSysBios> SysBios;
  std::string fjson;
  std::unique_ptr<rtl::TStringList> fSL;
  std::string fParseError;
  bool FReadMode = true;

  // Every adapter list handed out, kept until the record goes: a writer may
  // still walk one while another read builds the next.
  mutable std::vector<std::unique_ptr<TNetCardList>> fLists;
  // The live cards, one per adapter name, refilled by each read of NetCards.
  mutable std::vector<std::unique_ptr<tLogNetCard>> fCards;
  tLogNetCard* CardFor(const std::string& adapterName) const;
};

}  // namespace wisp
