/*
 * Sends diagnostic text to the default message manager's subscribers as a TZMQLogMessage.
 */
#include "mq/ZMQ.Shared.h"

#include <memory>

namespace wisp {

void BroadcastZMQLog(const std::string& AText) {
  rtl::TMessageManager::DefaultManager().SendMessage(nullptr,
                                                     std::make_unique<TZMQLogMessage>(AText));
}

}  // namespace wisp
