/*
 * Echoes the message-queue layer's log lines to the output while the object lives: the listen
 * notice is dropped, error-marked lines become peer faults with the mark cut off, and the rest
 * print as plain lines.
 */
#include "tools/wisp-broker/ZMQLogEcho.h"

#include <string_view>

#include "mq/ZMQ.Shared.h"
#include "rtl/MessageManager.h"
#include "tools/wisp-broker/TextDump.h"

namespace wisp::broker {

TZMQLogEcho::TZMQLogEcho(TOutput& AOutput) {
  FSubscription = rtl::TMessageManager::DefaultManager().SubscribeToMessage<TZMQLogMessage>(
      [&AOutput](rtl::TObject*, const TZMQLogMessage& AMessage) {
        constexpr std::string_view ERROR_MARK = "Error! ";
        const std::string& text = AMessage.Text();
        // The broker says itself where it listens, once.
        if (text.rfind("Broker is active at ", 0) == 0) return;
        if (text.rfind(ERROR_MARK, 0) == 0)
          AOutput.PeerFault("!! " + Printable(text.substr(ERROR_MARK.size())));
        else
          AOutput.Line("-- " + Printable(text));
      });
}

// The callback holds the output by reference, so it must be removed before that output goes.
TZMQLogEcho::~TZMQLogEcho() {
  rtl::TMessageManager::DefaultManager().Unsubscribe(FSubscription);
}

}  // namespace wisp::broker
