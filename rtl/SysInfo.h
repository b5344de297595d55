#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Facts read from the system's files: each reader takes the root folder of
// the tree it reads ("/" for this machine; a fixture tree in tests) and hands
// the text to a parser of its own.

// Resident memory of this process in bytes (<root>/proc/self/statm).
std::int64_t WorkingSetSize(const std::string& root = "/");
// The machine's stable id, as written in <root>/etc/machine-id (else
// <root>/var/lib/dbus/machine-id).
std::string MachineId(const std::string& root = "/");
// The operating system's name ("Debian GNU/Linux 12 (bookworm)") from
// <root>/etc/os-release, else the kernel's name.
std::string OSName(const std::string& root = "/");
// The kernel version ("6.1.0-18-amd64").
std::string OSVersion();

// The parsers: none raises; text they cannot read gives an empty text or 0.
// Resident bytes from the text of a statm file (pages: "size resident ...").
std::int64_t ParseStatmResident(std::string_view statm, std::int64_t pageSize);
// A machine id: the first line, trimmed.
std::string ParseMachineId(std::string_view text);
// PRETTY_NAME of an os-release text, unquoted.
std::string ParseOSReleaseName(std::string_view osRelease);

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
