#pragma once

// The log client's level and its place on the wire's scale: all that code
// which only logs needs besides the client itself.

#include <cstdint>
#include <string>

#include "cloudlogging/x.CloudLogging.Level.h"
#include "rtl/LogServices.h"

namespace wisp {

// Level of a client message; it lives with the logging seam in rtl, so that
// the layers below the client can pass it.
using rtl::TLevel;
using rtl::xNormal;
using rtl::xError;
using rtl::xWarn;
using rtl::xinfo;

// The cloud level a client level is sent at.
TgoLogLevel ToCloudLevel(TLevel aLevel);
// The level texts handed to the host: by cloud level for onLogSent, by client
// level for onAppLog.
std::string CloudLevelText(TgoLogLevel aLevel);
std::string AppLevelText(TLevel aLevel);

}  // namespace wisp
