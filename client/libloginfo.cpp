// STAND-IN device record; see libloginfo.h.

#include "client/libloginfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <nlohmann/json.hpp>

#include "rtl/Format.h"
#include "rtl/SysInfo.h"
#include "rtl/Text.h"

namespace wisp {

// Only DeviceName, DeviceOS and DeviceIP are published, each read-only. The other facts reach only
// the JSON text and the key=value lines.
RTL_DESCRIBE(tLogInfo, "libloginfo") {
  c.Published()
      .Property("DeviceName", &tLogInfo::DeviceName)
      .Property("DeviceOS", &tLogInfo::DeviceOS)
      .Property("DeviceIP", &tLogInfo::DeviceIP);
}

tLogInfo::tLogInfo() = default;

tLogInfo::~tLogInfo() = default;

// Gives the record its string list up front. GetInfo would also create one if it were missing.
std::unique_ptr<tLogInfo> tLogInfo::createAndGet() {
  auto info = std::make_unique<tLogInfo>();
  info->fSL = std::make_unique<rtl::TStringList>();
  return info;
}

std::string tLogInfo::DeviceName() const { return rtl::ComputerName(); }

std::string tLogInfo::DeviceUser() const { return rtl::UserName(); }

std::string tLogInfo::AppName() const { return rtl::ExecutableNameWithoutExtension(); }

std::string tLogInfo::AppEXE() const { return rtl::ExecutableName(); }

// The build number comes first. For example, build 7 of version 1.2.3 gives "7 - 1.2.3".
std::string tLogInfo::AppVer() const {
  const rtl::TFileVersion v = rtl::VersionInfo().FileVersion;
  return rtl::Format("%d - %d.%d.%d", v.Build, v.Major, v.Minor, v.Release);
}

std::string tLogInfo::DeviceIP() const {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "No address list";
  std::string found;
  // Stops at the first IPv4 entry whose address converts to text. Entries with no address or
  // another address family are skipped.
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
  }
  // Freed whether or not an address was found. The early return above happens only when getifaddrs
  // failed.
  freeifaddrs(list);
  // The failure text stands in the record, visible, instead of an empty value.
  return found.empty() ? "No IP address" : found;
}

void tLogInfo::GetInfo() {
  // Cleared first, so a call that succeeds leaves no earlier error behind.
  fParseError.clear();
  try {
    // Members sorted by name without regard to letter case.
    nlohmann::ordered_json j;
    j["AppEXE"] = AppEXE();
    j["AppName"] = AppName();
    j["AppVer"] = AppVer();
    j["DeviceIP"] = DeviceIP();
    j["DeviceName"] = DeviceName();
    j["DeviceOS"] = DeviceOS();
    j["DeviceUser"] = DeviceUser();
    j["DevPlatform"] = DevPlatform();
    fjson = j.dump();
    // Covers a record made with the plain constructor instead of createAndGet.
    if (!fSL) fSL = std::make_unique<rtl::TStringList>();
    fSL->Clear();
    for (const auto& [key, value] : j.items()) {
      if (!value.is_string() && !value.is_number()) continue;
      const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      // Double quotes are removed from every line, including any that appear inside a value.
      fSL->Add(rtl::StringReplace(key + "=" + text, "\"", ""));
    }
    // Set only after everything succeeds. On an exception it keeps its earlier value and
    // fParseError holds the message, so GetInfoIf tries again next time.
    Fgotinfo = true;
  } catch (const std::exception& e) {
    fParseError = e.what();
  }
}

void tLogInfo::GetInfoIf() {
  if (!Fgotinfo) GetInfo();
}

}  // namespace wisp
