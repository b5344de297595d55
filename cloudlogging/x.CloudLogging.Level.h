#pragma once

// The level scale on the wire, apart from the records, so that code that only
// names a level does not depend on the codec or the transport.

#include <cstdint>

#include "rtl/Value.h"

namespace wisp {

enum class TgoLogLevel : int32_t { Info = 0, FYI = 1, Warning = 2, Error = 3 };
RTL_ENUM(TgoLogLevel, "x.CloudLogging.Protocol", Info, FYI, Warning, Error)
// Level values outside TgoLogLevel that mark method entry and exit.
inline constexpr TgoLogLevel LOG_LEVEL_ENTER_METHOD = static_cast<TgoLogLevel>(4);
inline constexpr TgoLogLevel LOG_LEVEL_EXIT_METHOD = static_cast<TgoLogLevel>(5);

}  // namespace wisp
