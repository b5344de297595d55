/*
 * Builds Fernhollow's version record and installs it through rtl::SetVersionInfo, so later version
 * queries in the process report it.
 */
#include "app/Fernhollow.Version.h"

namespace wisp {

rtl::TVersionInfo FernhollowVersion() {
  rtl::TVersionInfo info;
  info.ProductName = "Fernhollow";
  info.FileDescription = "Fernhollow";
  info.InternalName = "Fernhollow";
  info.FileVersion = {1, 0, 0, 3};
  info.ProductVersion = {1, 0, 0, 0};
  return info;
}

void InstallFernhollowVersion() { rtl::SetVersionInfo(FernhollowVersion()); }

}  // namespace wisp
