/*
 * Implements the device record's property table, its getters and the gathering step. Each getter
 * goes through Live: a live record (built by createAndGet) computes the value from SysNetwork,
 * SysOS, SysBios or the screen and process services and stores it in its field, while a read-mode
 * record (built by the constructor) only returns the field and never touches those components.
 * NetCards builds adapter lists from cards reused per adapter name. GetInfo refreshes the
 * components, stores the JSON text from xjToJson and flattens each top-level scalar member into a
 * key=value line in fSL.
 */
#include "device/libloginfo.h"

#include <nlohmann/json.hpp>

#include "device/libnetutils.h"
#include "rtl/Format.h"
#include "rtl/SysInfo.h"
#include "rtl/Text.h"
#include "xlib/xJson/lib/x.json.h"

namespace wisp {

// Each property is registered under its name with its getter and a setter; NetCards has no setter,
// so only the getter exposes it.
RTL_DESCRIBE(tLogInfo, "libloginfo") {
  c.Published()
      .Property("DeviceID", &tLogInfo::DeviceID, &tLogInfo::SetDeviceID)
      .Property("DeviceName", &tLogInfo::DeviceName, &tLogInfo::SetDeviceName)
      .Property("DeviceOS", &tLogInfo::DeviceOS, &tLogInfo::SetDeviceOS)
      .Property("DeviceOSVersion", &tLogInfo::DeviceOSVersion, &tLogInfo::SetDeviceOSVersion)
      .Property("DevPlatform", &tLogInfo::DevPlatform, &tLogInfo::SetDevPlatform)
      .Property("DeviceIP", &tLogInfo::DeviceIP, &tLogInfo::SetDeviceIP)
      .Property("DeviceIPs", &tLogInfo::DeviceIPs, &tLogInfo::SetDeviceIPs)
      .Property("DeviceBattery", &tLogInfo::DeviceBattery, &tLogInfo::SetDeviceBattery)
      .Property("DeviceModel", &tLogInfo::DeviceModel, &tLogInfo::SetDeviceModel)
      .Property("DeviceVendor", &tLogInfo::DeviceVendor, &tLogInfo::SetDeviceVendor)
      .Property("DeviceUser", &tLogInfo::DeviceUser, &tLogInfo::SetDeviceUser)
      .Property("AppName", &tLogInfo::AppName, &tLogInfo::SetAppName)
      .Property("AppEXE", &tLogInfo::AppEXE, &tLogInfo::SetAppEXE)
      .Property("AppVer", &tLogInfo::AppVer, &tLogInfo::SetAppVer)
      .Property("DeviceScreenCount", &tLogInfo::DeviceScreenCount, &tLogInfo::SetDeviceScreenCount)
      .Property("DeviceScreenSize", &tLogInfo::DeviceScreenSize, &tLogInfo::SetDeviceScreenSize)
      .Property("DeviceScale", &tLogInfo::DeviceScale, &tLogInfo::SetDeviceScale)
      .Property("DeviceWidth", &tLogInfo::DeviceWidth, &tLogInfo::SetDeviceWidth)
      .Property("DeviceHeight", &tLogInfo::DeviceHeight, &tLogInfo::SetDeviceHeight)
      .Property("DeviceMAC", &tLogInfo::DeviceMAC, &tLogInfo::SetDeviceMAC)
      .Property("DeviceHostName", &tLogInfo::DeviceHostName, &tLogInfo::SetDeviceHostName)
      .Property("NetCards", &tLogInfo::NetCards)
      .Property("Custom1", &tLogInfo::Custom1, &tLogInfo::SetCustom1)
      .Property("Custom2", &tLogInfo::Custom2, &tLogInfo::SetCustom2);
}

namespace {

// A live read computes the value and stores it; a read-mode read returns
// the field.
template <class T, class F>
T Live(bool readMode, T& field, F compute) {
  // Live mode recomputes and overwrites the field on every read, so a value is never cached
  // between reads. Read mode never calls compute, which is why a constructor-made record with null
  // Sys* components can still be read.
  if (!readMode) field = compute();
  return field;
}

// One line of the information text: a value can never start another line.
std::string SafeLine(std::string line) {
  // The cast makes bytes 0x80 and above count as large, so they are kept; only ASCII controls and
  // DEL become blanks, e.g. "a\r\nb" becomes "a  b".
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

// The text of a JSON member value; false for arrays, objects and null.
bool MemberText(const nlohmann::ordered_json& v, std::string& text) {
  // Strings come out without JSON quotes, and numbers keep their JSON spelling through dump, e.g.
  // 2 gives "2" and 1.5 gives "1.5".
  if (v.is_string()) text = v.get<std::string>();
  else if (v.is_boolean()) text = v.get<bool>() ? "true" : "false";
  else if (v.is_number()) text = v.dump();
  else return false;
  return true;
}

}  // namespace

tLogInfo::tLogInfo() {
  fLists.push_back(std::make_unique<TNetCardList>(true));  // a reader's cards belong to it
  // In read mode, NetCards returns this pointer, so the result is never null even before a reader
  // adds cards.
  FNetCards = fLists.back().get();
}

tLogInfo::~tLogInfo() = default;

// FReadMode is switched off, so every later getter call computes live values from the three
// components built here over `root`.
std::unique_ptr<tLogInfo> tLogInfo::createAndGet(const std::string& root, rtl::TAddressReader addresses) {
  auto info = std::make_unique<tLogInfo>();
  info->FReadMode = false;
  info->SysNetwork = std::make_unique<rtl::TSysNetwork>(root, std::move(addresses));
  info->SysOS = std::make_unique<rtl::TSysOS>(root);
  info->SysBios = std::make_unique<rtl::TSysBios>(root);
  info->fSL = std::make_unique<rtl::TStringList>();
  return info;
}

std::string tLogInfo::DeviceID() const { return FDeviceID; }  // no source on this platform

std::string tLogInfo::DeviceName() const {
  return Live(FReadMode, FDeviceName, [] { return rtl::ComputerName(); });
}

std::string tLogInfo::DeviceOS() const {
  return Live(FReadMode, FDeviceOS, [] { return std::string("Linux"); });
}

std::string tLogInfo::DeviceOSVersion() const {
  return Live(FReadMode, FDeviceOSVersion, [this] {
    return SysOS->OSName() + " - " + SysOS->OSEdition() + " - " + SysOS->OSVersion();
  });
}

std::string tLogInfo::DevPlatform() const {
  return Live(FReadMode, FDevPlatform, [] { return std::string("FMX"); });
}

std::string tLogInfo::DeviceIP() const {
  return Live(FReadMode, FDeviceIP, [this] {
    const auto& ips = SysNetwork->IPAddresses();
    // The reason stands in the record, visible, instead of an empty value.
    return ips.empty() ? std::string("No IP address") : ips.front();
  });
}

// The temporary list from IPsAsList is freed once CommaText has been taken.
std::string tLogInfo::DeviceIPs() const {
  return Live(FReadMode, FDeviceIPs, [this] { return IPsAsList()->CommaText(); });
}

std::string tLogInfo::DeviceBattery() const { return FDeviceBattery; }  // no source on this platform

std::string tLogInfo::DeviceModel() const {
  return Live(FReadMode, FDeviceModel,
              [this] { return SysBios->SystemModel() + " - " + SysBios->MotherboardModel(); });
}

std::string tLogInfo::DeviceVendor() const {
  return Live(FReadMode, FDeviceVendor, [this] { return SysBios->SystemManufacturer(); });
}

std::string tLogInfo::DeviceUser() const {
  return Live(FReadMode, FDeviceUser, [this] { return SysNetwork->LoggedOnUser(); });
}

std::string tLogInfo::AppName() const {
  return Live(FReadMode, FAppName, [] { return rtl::ExecutableNameWithoutExtension(); });
}

std::string tLogInfo::AppEXE() const {
  return Live(FReadMode, FAppEXE, [] { return rtl::ExecutableName(); });
}

// The build number comes first, e.g. Build 12, Major 1, Minor 2, Release 3 gives "12 - 1.2.3".
std::string tLogInfo::AppVer() const {
  return Live(FReadMode, FAppVer, [] {
    const rtl::TFileVersion v = rtl::VersionInfo().FileVersion;
    return rtl::Format("%d - %d.%d.%d", v.Build, v.Major, v.Minor, v.Release);
  });
}

std::int32_t tLogInfo::DeviceScreenCount() const {
  return Live(FReadMode, FDeviceScreenCount,
              [] { return static_cast<std::int32_t>(rtl::ScreenDisplays().size()); });
}

std::string tLogInfo::DeviceScreenSize() const {
  return Live(FReadMode, FDeviceScreenSize, [] {
    const rtl::TRectF b = GetPrimaryDisplay().Bounds;
    const rtl::TFormatSettings& fs = rtl::CurrentFormatSettings();
    return rtl::FloatToStr(b.Width(), fs) + "x" + rtl::FloatToStr(b.Height(), fs);
  });
}

std::string tLogInfo::DeviceScale() const {
  return Live(FReadMode, FDeviceScale,
              [] { return rtl::FloatToStr(GetPrimaryDisplay().Scale, rtl::CurrentFormatSettings()); });
}

// static_cast truncates toward zero, e.g. a width of 1919.5 gives 1919.
std::int32_t tLogInfo::DeviceWidth() const {
  return Live(FReadMode, FDeviceWidth,
              [] { return static_cast<std::int32_t>(GetPrimaryDisplay().Bounds.Width()); });
}

std::int32_t tLogInfo::DeviceHeight() const {
  return Live(FReadMode, FDeviceHeight,
              [] { return static_cast<std::int32_t>(GetPrimaryDisplay().Bounds.Height()); });
}

std::string tLogInfo::DeviceMAC() const {
  return Live(FReadMode, FDeviceMAC, [this] {
    const auto& macs = SysNetwork->MACAddresses();
    return macs.empty() ? std::string("No MAC address") : macs.front();
  });
}

std::string tLogInfo::DeviceHostName() const {
  return Live(FReadMode, FDeviceHostName, [] { return tnw::GetHostName(); });
}

// This is a linear search by adapter name. On a miss, it appends a blank card whose name is set
// only by the caller's Assign. When two adapters share a name, both get the same card, and the
// second Assign overwrites the first.
tLogNetCard* tLogInfo::CardFor(const std::string& adapterName) const {
  for (const auto& card : fCards)
    if (card->AdapterName() == adapterName) return card.get();
  fCards.push_back(rtl::Create<tLogNetCard>());
  return fCards.back().get();
}

// Every live read reassigns all cards from the current adapters, so reused cards always show fresh
// values.
TNetCardList* tLogInfo::NetCards() const {
  if (FReadMode) return FNetCards;
  // Cards are reused per adapter, so gathering again and again does not
  // pile up adapter objects; a list already handed out is never freed.
  std::vector<tLogNetCard*> cards;
  for (const rtl::TNetAdapterInfo& a : SysNetwork->Adapters()) {
    tLogNetCard* card = CardFor(a.AdapterName);
    card->Assign(a, SysNetwork->BestInterfaceIndex());
    cards.push_back(card);
  }
  // The lists are compared by card pointers in order. The same adapters in the same order reuse
  // the current list. A new adapter, a missing one or a change of order builds a new non-owning
  // list, whose cards stay owned by fCards.
  if (FNetCards && FNetCards->List() == cards) return FNetCards;
  auto list = std::make_unique<TNetCardList>(false);
  for (tLogNetCard* card : cards) list->Add(card);
  FNetCards = list.get();
  fLists.push_back(std::move(list));
  return FNetCards;
}

// A constructor-made record has no SysNetwork, so this gives an empty list instead of reading one.
std::unique_ptr<rtl::TStringList> tLogInfo::IPsAsList() const {
  auto list = std::make_unique<rtl::TStringList>();
  if (SysNetwork)
    for (const std::string& ip : SysNetwork->IPAddresses()) list->Add(ip);
  return list;
}

// The displays are copied into a local vector; the chosen entry is copied out before that vector
// is destroyed.
rtl::TDisplay tLogInfo::GetPrimaryDisplay() {
  const std::vector<rtl::TDisplay> displays = rtl::ScreenDisplays();
  const rtl::TDisplay* primary = nullptr;
  for (const rtl::TDisplay& d : displays)
    if (d.Primary) primary = &d;
  if (primary) return *primary;
  return displays.empty() ? rtl::TDisplay{} : displays.front();
}

// The error from a previous call is cleared first, so ParseError reflects only this call.
void tLogInfo::GetInfo() {
  fParseError.clear();
  if (!FReadMode) {
    // Each component on its own: one that fails leaves the others current.
    for (auto refresh : {+[](tLogInfo& i) { i.SysBios->Refresh(); },
                         +[](tLogInfo& i) { i.SysNetwork->Refresh(); },
                         +[](tLogInfo& i) { i.SysOS->Refresh(); }}) {
      try {
        // Only std::exception is caught. A failing component keeps its earlier data, and the
        // refreshes that come after it still run.
        refresh(*this);
      } catch (const std::exception&) {
      }
    }
  }
  try {
    fjson = xjToJson(this, true);
    // A constructor-made record has no list yet, so one is created on first use.
    if (!fSL) fSL = std::make_unique<rtl::TStringList>();
    fSL->Clear();
    // A parse failure jumps to the outer catch. fjson keeps the new text, fSL stays cleared and
    // Fgotinfo is left unchanged.
    const auto members = nlohmann::ordered_json::parse(fjson);
    // Only top-level members are walked, and MemberText skips array, object and null values.
    for (const auto& [key, value] : members.items()) {
      try {
        std::string text;
        // Quotes are stripped after joining, from both the key and the value, e.g. Custom1 holding
        // say "hi" gives Custom1=say hi. A member that throws is skipped, and the rest are still
        // added.
        if (MemberText(value, text)) fSL->Add(SafeLine(rtl::StringReplace(key + "=" + text, "\"", "")));
      } catch (const std::exception&) {
      }
    }
    // Fgotinfo is set only after success, so GetInfoIf retries after a failed gather.
    Fgotinfo = true;
  } catch (const std::exception& e) {
    fParseError = e.what();
  }
}

void tLogInfo::GetInfoIf() {
  if (!Fgotinfo) GetInfo();
}

}  // namespace wisp
