#pragma once

// Messages the cloud logging layer broadcasts on the default message bus so
// that the application can contribute to its replies to the broker.

#include <cstdint>
#include <string>
#include <vector>

#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "rtl/MessageManager.h"

namespace wisp {

// A live-watch request: every subscriber adds its watches; the cloud logger
// sends them back to the broker in the order they were added.
class TgoLiveWatchesMessage : public rtl::TMessageBase {
 public:
  TgoLiveWatchesMessage() = default;
  ~TgoLiveWatchesMessage() override = default;

  void Add(const std::string& AName, const std::string& AValue,
           TgoWatchAlign AValueAlign = TgoWatchAlign::Left);
  // The value as decimal text.
  void Add(const std::string& AName, std::int32_t AValue,
           TgoWatchAlign AValueAlign = TgoWatchAlign::Left);
  // The value as "True" or "False".
  void Add(const std::string& AName, bool AValue,
           TgoWatchAlign AValueAlign = TgoWatchAlign::Left);
  // Fixed-point with ANumDecimals digits after the process's decimal
  // separator (scientific beyond 15 integer digits).
  void Add(const std::string& AName, double AValue, int ANumDecimals,
           TgoWatchAlign AValueAlign = TgoWatchAlign::Left);
  // A text literal is text, not a Boolean.
  void Add(const std::string& AName, const char* AValue,
           TgoWatchAlign AValueAlign = TgoWatchAlign::Left) {
    Add(AName, std::string(AValue ? AValue : ""), AValueAlign);
  }

  // The watches in the order added.
  std::vector<TgoLiveWatch> GetWatches() const { return FWatches; }

 private:
  std::vector<TgoLiveWatch> FWatches;
};

}  // namespace wisp
