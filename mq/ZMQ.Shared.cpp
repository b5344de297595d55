#include "mq/ZMQ.Shared.h"

namespace wisp {

void BroadcastZMQLog(const std::string& AText) {
  TZMQLogMessage message(AText);
  (void)message;
}

}  // namespace wisp
