/*
 * Checks the system information functions in two ways. Against the running process, only shapes
 * and relations between results can be asserted. Against fixture folders, the readers take a root
 * path and the exact values are known. The parsers are tested on literal text, malformed text
 * included. The version record is read, replaced and then restored, so later calls see the
 * compiled-in values again.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <locale>
#include <vector>

#include "rtl/Files.h"
#include "rtl/SysInfo.h"
#include "rtl/Thread.h"

using namespace rtl;

TEST(SysInfo, ProcessFactsHaveTheirShape) {
  EXPECT_FALSE(ComputerName().empty());
  EXPECT_FALSE(UserName().empty());
  std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_TRUE(FileExists(exe));
  // The executable path must split back exactly into folder and name, and the name without its
  // extension must equal ChangeFileExt with an empty extension.
  EXPECT_EQ(JoinPath(ExecutableFolder(), ExecutableName()), exe);
  EXPECT_EQ(ExecutableNameWithoutExtension(), ChangeFileExt(ExecutableName(), ""));
  EXPECT_EQ(ProcessId(), static_cast<std::int64_t>(getpid()));
  EXPECT_GT(CurrentThreadId(), 0);
  EXPECT_FALSE(OSVersion().empty());
}

TEST(SysInfo, WorkingSetGrowsWithTouchedMemory) {
  std::int64_t before = WorkingSetSize();
  EXPECT_GT(before, 0);
  // The working set is a whole number of pages, which matches the page count times page size seen
  // in the fixture check below.
  EXPECT_EQ(before % sysconf(_SC_PAGESIZE), 0);
  std::vector<char> block(64 << 20, 1);  // 64 MB, all pages touched
  // Only half of the 64 MB block is required to show up, a margin rather than an exact figure;
  // reading the last element afterwards keeps the block in use past the measurement.
  EXPECT_GE(WorkingSetSize(), before + (32 << 20));
  EXPECT_EQ(block[block.size() - 1], 1);
}

TEST(SysInfo, MachineIdIsHexWhenPresent) {
  std::string id = MachineId();
  // Hosts without a machine id skip rather than fail; when an id is present, it may hold only hex
  // digits and dashes.
  if (id.empty()) GTEST_SKIP() << "no machine id on this system";
  EXPECT_EQ(id.find_first_not_of("0123456789abcdefABCDEF-"), std::string::npos);
}

TEST(SysInfo, VersionInformationIsCompiledInAndReplaceable) {
  TVersionInfo info = VersionInfo();
  EXPECT_EQ(info.ProductName, "Fernhollow");
  EXPECT_EQ(info.FileVersion.ToString(), "1.0.0.3");
  EXPECT_EQ(info.ProductVersion.ToString(), "1.0.0.0");
  EXPECT_FALSE(info.InternalName.empty());
  TVersionInfo other = info;
  other.ProductName = "Tool";
  other.FileVersion = {2, 1, 0, 9};
  // SetVersionInfo replaces state that VersionInfo returns afterwards, so the original record is
  // put back at the end for any later reader.
  SetVersionInfo(other);
  EXPECT_EQ(VersionInfo().FileVersion.ToString(), "2.1.0.9");
  SetVersionInfo(info);
}

namespace {
// Groups digits by threes with a comma, like many national locales do.
struct TGroupingPunct : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};
}  // namespace

TEST(SysInfo, VersionTextIgnoresTheGlobalLocale) {
  // std::locale::global returns the locale it replaces, and that locale is restored before the
  // assertion, so a failure cannot leave grouping in force. With groups of three, a locale-aware
  // formatter would print 1234 as 1,234.
  std::locale saved = std::locale::global(std::locale(std::locale::classic(), new TGroupingPunct));
  std::string text = TFileVersion{1, 0, 0, 1234}.ToString();
  std::locale::global(saved);
  EXPECT_EQ(text, "1.0.0.1234");
}

// The readers over a fixture tree instead of this machine.
TEST(SysInfo, ReadersTakeTheirFactsFromTheRootFolder) {
  const std::string fixtures = std::string(WISP_FIXTURES_DIR) + "/sysinfo/";
  const std::string debian = fixtures + "debian";
  EXPECT_EQ(OSName(debian), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(MachineId(debian), "0123456789abcdef0123456789abcdef");
  // The fixture's 1234 resident pages are scaled by this machine's page size, so the expectation
  // holds whatever the page size is.
  EXPECT_EQ(WorkingSetSize(debian), 1234 * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE)));

  const std::string dbusOnly = fixtures + "dbus-only";
  EXPECT_EQ(MachineId(dbusOnly), "fedcba9876543210fedcba9876543210");  // the fallback file
  EXPECT_FALSE(OSName(dbusOnly).empty());  // no PRETTY_NAME: the kernel's name
  EXPECT_EQ(WorkingSetSize(dbusOnly), 0);  // nothing to read

  const std::string none = fixtures + "missing";
  EXPECT_EQ(MachineId(none), "");
}

// Each parser gives an empty string or zero when its field is absent or unreadable. PRETTY_NAME
// may be single-quoted, double-quoted or bare, and a trailing CR is dropped. The machine id is the
// first line. The resident size is the second field times the page size, so "10 3 1" with 4096
// gives 12288, while a missing, non-numeric or negative second field gives 0.
TEST(SysInfo, ParsersReadTheirTextOrGiveNothing) {
  EXPECT_EQ(ParseOSReleaseName("NAME=x\nPRETTY_NAME='Single Quoted'\n"), "Single Quoted");
  EXPECT_EQ(ParseOSReleaseName("PRETTY_NAME=Bare\r\n"), "Bare");
  EXPECT_EQ(ParseOSReleaseName("NAME=\"No pretty\"\n"), "");
  EXPECT_EQ(ParseOSReleaseName("PRETTY_NAME=\"\n"), "\"");  // a lone quote is kept as written
  EXPECT_EQ(ParseMachineId("abc\nrest"), "abc");
  EXPECT_EQ(ParseMachineId(""), "");
  EXPECT_EQ(ParseStatmResident("10 3 1", 4096), 3 * 4096);
  EXPECT_EQ(ParseStatmResident("10", 4096), 0);
  EXPECT_EQ(ParseStatmResident("10 x 1", 4096), 0);
  EXPECT_EQ(ParseStatmResident("10 -3 1", 4096), 0);
}
