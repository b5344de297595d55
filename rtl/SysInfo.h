#pragma once

#include <cstdint>
#include <string>

namespace rtl {

// Facts about this machine and process. None of them raises: what cannot be
// found is an empty text (or 0).

std::string ComputerName();
// The effective user's login name (from the user database, else the
// environment, else the numeric id).
std::string UserName();
// Full path of the running executable.
std::string ExecutablePath();
// The executable's folder, without a trailing separator.
std::string ExecutableFolder();
// File name of the executable with and without its extension.
std::string ExecutableName();
std::string ExecutableNameWithoutExtension();
std::int64_t ProcessId();
// Resident memory of this process in bytes.
std::int64_t WorkingSetSize();
// The machine's stable id (/etc/machine-id), as written there.
std::string MachineId();
// The operating system's name ("Debian GNU/Linux 12 (bookworm)") and
// kernel version ("6.1.0-18-amd64").
std::string OSName();
std::string OSVersion();

// A four-part version number.
struct TFileVersion {
  int Major = 0, Minor = 0, Release = 0, Build = 0;
  std::string ToString() const;  // "1.0.0.3"
};

// The executable's version information, compiled in. The defaults are the
// host application's; another executable may install its own at start.
struct TVersionInfo {
  std::string ProductName = "Fernhollow";
  std::string FileDescription = "Fernhollow";
  std::string InternalName = "Fernhollow";
  TFileVersion FileVersion{1, 0, 0, 3};
  TFileVersion ProductVersion{1, 0, 0, 0};
};

TVersionInfo VersionInfo();
void SetVersionInfo(const TVersionInfo& info);

}  // namespace rtl
