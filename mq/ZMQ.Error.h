#pragma once

#include "rtl/Exception.h"

namespace wisp {

// Failures of the ZeroMQ wrappers (socket creation, frame conversions,
// certificates).
class EZMQError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

}  // namespace wisp
