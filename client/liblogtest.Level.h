#pragma once

// The log client's level and its place on the wire's scale: all that code
// which only logs needs besides the client itself.

#include <cstdint>
#include <string>

#include "cloudlogging/x.CloudLogging.Level.h"
#include "rtl/Value.h"

namespace wisp {

// Level of a client message.
enum class TLevel : std::uint8_t { xNormal = 0, xError = 1, xWarn = 2, xinfo = 3 };
RTL_ENUM(TLevel, "liblogtest", xNormal, xError, xWarn, xinfo)
inline constexpr TLevel xNormal = TLevel::xNormal;
inline constexpr TLevel xError = TLevel::xError;
inline constexpr TLevel xWarn = TLevel::xWarn;
inline constexpr TLevel xinfo = TLevel::xinfo;

// The cloud level a client level is sent at.
TgoLogLevel ToCloudLevel(TLevel aLevel);
// The level texts handed to the host: by cloud level for onLogSent, by client
// level for onAppLog.
std::string CloudLevelText(TgoLogLevel aLevel);
std::string AppLevelText(TLevel aLevel);

}  // namespace wisp
