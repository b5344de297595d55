#pragma once

// The device record: computer, user, system and application facts that
// introduce a client to the broker.
//
// STAND-IN: only what the log client uses (gathering, the JSON text, the
// key=value lines and the first address), filled from the platform's process
// facts. The full record with adapters and screens replaces it.

#include <memory>
#include <string>

#include "rtl/Object.h"
#include "rtl/StringList.h"

namespace wisp {

class tLogInfo : public rtl::TObject {
  RTL_CLASS(tLogInfo, rtl::TObject)

 public:
  tLogInfo();
  ~tLogInfo() override;

  // A live record: its properties compute their values. Does not gather yet.
  static std::unique_ptr<tLogInfo> createAndGet();

  // Gathers and renders the JSON text and the key=value lines; never raises.
  void GetInfo();
  // GetInfo unless the record has been gathered.
  void GetInfoIf();

  bool gotinfo() const { return Fgotinfo; }
  // JSON text of the last GetInfo.
  const std::string& json() const { return fjson; }
  // key=value lines of the last GetInfo, one per record field.
  rtl::TStringList* SL() const { return fSL.get(); }
  const std::string& ParseError() const { return fParseError; }

  std::string DeviceName() const;
  std::string DeviceOS() const { return "Linux"; }
  std::string DevPlatform() const { return "FMX"; }
  // The first IPv4 address of the machine, or the reason there is none.
  std::string DeviceIP() const;
  std::string DeviceUser() const;
  std::string AppName() const;
  std::string AppEXE() const;
  std::string AppVer() const;

 private:
  bool Fgotinfo = false;
  std::string fjson;
  std::unique_ptr<rtl::TStringList> fSL;
  std::string fParseError;
};

}  // namespace wisp
