#pragma once

// Messages the cloud logger broadcasts on the process-wide message bus so
// that the application can contribute to its replies to the broker.

#include <cstdint>
#include <string>
#include <vector>

#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "rtl/MessageManager.h"
#include "rtl/TypeInfo.h"

namespace wisp {

// Live-watch request: every subscriber adds its current watches. Broadcast
// on the main thread.
class TgoLiveWatchesMessage : public rtl::TMessageBase {
 public:
  void Add(const std::string& AName, const std::string& AValue,
           TgoWatchAlign AValueAlign = TgoWatchAlign::Left);
  // Without this a string literal would pick the Boolean overload.
  void Add(const std::string& AName, const char* AValue,
           TgoWatchAlign AValueAlign = TgoWatchAlign::Left);
  // Decimal text.
  void Add(const std::string& AName, std::int32_t AValue,
           TgoWatchAlign AValueAlign = TgoWatchAlign::Left);
  // "True" or "False".
  void Add(const std::string& AName, bool AValue, TgoWatchAlign AValueAlign = TgoWatchAlign::Left);
  // Fixed-point with ANumDecimals decimals in the process's number format;
  // scientific when the integer part needs more than 15 digits.
  void Add(const std::string& AName, double AValue, int ANumDecimals,
           TgoWatchAlign AValueAlign = TgoWatchAlign::Left);

  // In the order added.
  std::vector<TgoLiveWatch> GetWatches() const { return FWatches; }

 private:
  std::vector<TgoLiveWatch> FWatches;
};

// Instances request: subscribers put one entry per asked class into
// Protocol.Entries. Broadcast on the cloud logger's protocol thread.
class TgoGetInstancesMessage : public rtl::TMessageBase {
 public:
  explicit TgoGetInstancesMessage(std::vector<rtl::TClass> AClasses)
      : FClasses(std::move(AClasses)) {}

  // The classes asked about; a handle that names no class of this process
  // is null here.
  const std::vector<rtl::TClass>& Classes() const { return FClasses; }

  TgoLogMemoryUsageProtocol Protocol;

 private:
  std::vector<rtl::TClass> FClasses;
};

}  // namespace wisp
