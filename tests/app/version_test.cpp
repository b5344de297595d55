/*
 * Checks that InstallFernhollowVersion replaces the process's version info. An unrelated record is
 * installed first so a pass cannot come from values already there, and the original is restored at
 * the end.
 */
#include <gtest/gtest.h>

#include "app/Fernhollow.Version.h"
#include "rtl/SysInfo.h"

namespace wisp {
namespace {

TEST(FernhollowVersionTest, IsWhatTheProcessReportsOnceInstalled) {
  const rtl::TVersionInfo before = rtl::VersionInfo();
  rtl::TVersionInfo other;
  other.ProductName = "Other";
  other.FileVersion = {9, 9, 9, 9};
  rtl::SetVersionInfo(other);

  InstallFernhollowVersion();
  const rtl::TVersionInfo info = rtl::VersionInfo();
  EXPECT_EQ(info.ProductName, "Fernhollow");
  EXPECT_EQ(info.FileDescription, "Fernhollow");
  EXPECT_EQ(info.FileVersion.ToString(), "1.0.0.3");
  EXPECT_EQ(info.ProductVersion.ToString(), "1.0.0.0");
  rtl::SetVersionInfo(before);
}

}  // namespace
}  // namespace wisp
