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

std::mutex versionMutex;
TVersionInfo& Version() {
  static TVersionInfo info;
  return info;
}

}  // namespace

std::string ReadFileUnder(const std::string& root, std::string_view relative) {
  try {
    return ReadAllText(JoinPath(root, relative, '/'));
  } catch (const std::exception&) {  // also the stream's own: sysfs files refuse reads (EINVAL)
    return {};
  }
}

std::string ReadOSRelease(const std::string& root) {
  std::string text = ReadFileUnder(root, "etc/os-release");
  return text.empty() ? ReadFileUnder(root, "usr/lib/os-release") : text;
}

std::string ComputerName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string UserName() {
  uid_t uid = geteuid();
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name)
    return found->pw_name;
  for (const char* var : {"USER", "LOGNAME"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return std::to_string(uid);
}

std::string ExecutablePath() {
  std::vector<char> buf(4096);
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
  if (fields.size() < 2 || !TryStrToInt64(fields[1], resident) || resident < 0) return 0;
  return resident * pageSize;
}

std::string ParseMachineId(std::string_view text) {
  return std::string(Trim(text.substr(0, text.find('\n'))));
}

std::map<std::string, std::string> ParseOSRelease(std::string_view osRelease) {
  std::map<std::string, std::string> out;
  for (const std::string& raw : SplitString(osRelease, "\n")) {
    const std::string_view line = Trim(raw);
    const size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
    std::string_view v = line.substr(eq + 1);
    std::string value;
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
      value = v.substr(1, v.size() - 2);
    } else if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
      v = v.substr(1, v.size() - 2);
      for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        value += v[i];
      }
    } else {
      value = v;
    }
    out[std::string(line.substr(0, eq))] = std::move(value);
  }
  return out;
}

std::string ParseOSReleaseName(std::string_view osRelease) {
  const auto fields = ParseOSRelease(osRelease);
  const auto it = fields.find("PRETTY_NAME");
  return it == fields.end() ? std::string() : it->second;
}

std::int64_t WorkingSetSize(const std::string& root) {
  return ParseStatmResident(ReadFileUnder(root, "proc/self/statm"),
                            static_cast<std::int64_t>(sysconf(_SC_PAGESIZE)));
}

std::string MachineId(const std::string& root) {
  std::string id = ParseMachineId(ReadFileUnder(root, "etc/machine-id"));
  if (id.empty()) id = ParseMachineId(ReadFileUnder(root, "var/lib/dbus/machine-id"));
  return id;
}

std::string OSName(const std::string& root) {
  std::string name = ParseOSReleaseName(ReadOSRelease(root));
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
  std::lock_guard lock(versionMutex);
  return Version();
}

void SetVersionInfo(const TVersionInfo& info) {
  std::lock_guard lock(versionMutex);
  Version() = info;
}

}  // namespace rtl
