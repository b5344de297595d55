/*
 * Collects a live-watch reply. Every typed Add overload turns its value into text and passes it to
 * the string overload, which appends one TgoLiveWatch, so the watches keep the order of the calls.
 */
#include "cloudlogging/x.CloudLogging.Messages.h"

#include "rtl/Format.h"
#include <string>

namespace wisp {

void TgoLiveWatchesMessage::Add(const std::string& AName, const std::string& AValue,
                                TgoWatchAlign AValueAlign) {
  TgoLiveWatch w;
  w.Name = AName;
  w.Value = AValue;
  w.ValueAlign = AValueAlign;
  FWatches.push_back(std::move(w));
}

void TgoLiveWatchesMessage::Add(const std::string& AName, const char* AValue,
                                TgoWatchAlign AValueAlign) {
  // A null pointer is added as an empty value.
  Add(AName, std::string(AValue ? AValue : ""), AValueAlign);
}

void TgoLiveWatchesMessage::Add(const std::string& AName, std::int32_t AValue,
                                TgoWatchAlign AValueAlign) {
  Add(AName, std::to_string(AValue), AValueAlign);
}

void TgoLiveWatchesMessage::Add(const std::string& AName, bool AValue,
                                TgoWatchAlign AValueAlign) {
  Add(AName, std::string(AValue ? "True" : "False"), AValueAlign);
}

void TgoLiveWatchesMessage::Add(const std::string& AName, double AValue, int ANumDecimals,
                                TgoWatchAlign AValueAlign) {
  // With precision 15, ANumDecimals 2 turns 3.14159 into "3.14".
  Add(AName, rtl::FloatToStrF(AValue, rtl::TFloatFormat::ffFixed, 15, ANumDecimals),
      AValueAlign);
}

}  // namespace wisp
