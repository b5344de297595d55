#pragma once

#include "rtl/SysInfo.h"

namespace wisp {

// Fernhollow's version resource: product "Fernhollow", file version 1.0.0.3,
// product version 1.0.0.0.
rtl::TVersionInfo FernhollowVersion();

// Makes it the version the process reports (device record, GetDeviceInfo).
// Called first in main, before the modules start.
void InstallFernhollowVersion();

}  // namespace wisp
