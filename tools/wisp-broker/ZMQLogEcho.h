#pragma once

#include "tools/wisp-broker/Output.h"

namespace wisp::broker {

// Shows the message-queue layer's diagnostic lines (bind, receive errors) in
// the broker's output for as long as it lives.
class TZMQLogEcho {
 public:
  explicit TZMQLogEcho(TOutput& AOutput);
  ~TZMQLogEcho();
  TZMQLogEcho(const TZMQLogEcho&) = delete;
  TZMQLogEcho& operator=(const TZMQLogEcho&) = delete;

 private:
  int FSubscription;
};

}  // namespace wisp::broker
