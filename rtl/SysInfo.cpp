/*
 * Gathers host, user, process and operating-system facts from POSIX calls and from files under a
 * given root. Files are read through a helper that turns a read exception into empty text, and the
 * parsers take plain text. Version information lives in one function-local static, read and
 * written under one mutex.
 */
#include "rtl/SysInfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "rtl/Convert.h"
#include "rtl/Files.h"
#include "rtl/Text.h"

namespace rtl {
namespace {

// The text of <root>/<relative>, empty when it cannot be read.
std::string ReadUnder(const std::string& root, std::string_view relative) {
  try {
    return ReadAllText(JoinPath(root, relative, '/'));
  } catch (const Exception&) {
    return {};
  }
}

std::mutex versionMutex;
TVersionInfo& Version() {
  static TVersionInfo info;
  return info;
}

}  // namespace

std::string ComputerName() {
  char buf[256] = {};
  // One byte is held back and the buffer is zeroed, so the name stays NUL-terminated even if
  // truncated.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string UserName() {
  uid_t uid = geteuid();
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // Tries the password database first, then USER, then LOGNAME, skipping empty values, and finally
  // the numeric uid.
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name)
    return found->pw_name;
  for (const char* var : {"USER", "LOGNAME"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return std::to_string(uid);
}

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  // readlink does not NUL-terminate, so n gives the length. A failure (-1) yields an empty path.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

std::string ExecutableFolder() { return ExtractFileDir(ExecutablePath()); }
std::string ExecutableName() { return ExtractFileName(ExecutablePath()); }
std::string ExecutableNameWithoutExtension() { return ChangeFileExt(ExecutableName(), ""); }

std::int64_t ProcessId() { return static_cast<std::int64_t>(getpid()); }

std::int64_t ParseStatmResident(std::string_view statm, std::int64_t pageSize) {
  // Not through a stream: no locale may take part in reading the numbers.
  const std::vector<std::string> fields = SplitString(Trim(statm), " ");
  std::int64_t resident = 0;
  // The second field counts resident pages. For "1000 250 ..." with 4096-byte pages the result is
  // 1024000, and a missing, non-numeric or negative field gives 0.
  if (fields.size() < 2 || !TryStrToInt64(fields[1], resident) || resident < 0) return 0;
  return resident * pageSize;
}

std::string ParseMachineId(std::string_view text) {
  // With no newline, find returns npos and substr takes the whole text.
  return std::string(Trim(text.substr(0, text.find('\n'))));
}

std::string ParseOSReleaseName(std::string_view osRelease) {
  for (const std::string& raw : SplitString(osRelease, "\n")) {
    const std::string_view line = Trim(raw);
    // rfind at position 0 is a prefix test. The value after the 12-character key loses one pair of
    // matching quotes.
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string v(line.substr(12));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  }
  return {};
}

std::int64_t WorkingSetSize(const std::string& root) {
  return ParseStatmResident(ReadUnder(root, "proc/self/statm"),
                            static_cast<std::int64_t>(sysconf(_SC_PAGESIZE)));
}

std::string MachineId(const std::string& root) {
  std::string id = ParseMachineId(ReadUnder(root, "etc/machine-id"));
  if (id.empty()) id = ParseMachineId(ReadUnder(root, "var/lib/dbus/machine-id"));
  return id;
}

std::string OSName(const std::string& root) {
  std::string name = ParseOSReleaseName(ReadUnder(root, "etc/os-release"));
  if (!name.empty()) return name;
  utsname u{};
  return uname(&u) == 0 ? u.sysname : "";
}

std::string OSVersion() {
  utsname u{};
  return uname(&u) == 0 ? u.release : "";
}

// Not through a stream: a global C++ locale would group the digits.
std::string TFileVersion::ToString() const {
  return IntToStr(Major) + '.' + IntToStr(Minor) + '.' + IntToStr(Release) + '.' + IntToStr(Build);
}

TVersionInfo VersionInfo() {
  // The copy is taken under the lock, so it never mixes old and new fields from SetVersionInfo.
  std::lock_guard lock(versionMutex);
  return Version();
}

void SetVersionInfo(const TVersionInfo& info) {
  std::lock_guard lock(versionMutex);
  Version() = info;
}

}  // namespace rtl
