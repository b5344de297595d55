#include "cloudlogging/x.CloudLogging.Messages.h"

#include "rtl/Convert.h"
#include "rtl/Format.h"

namespace wisp {

void TgoLiveWatchesMessage::Add(const std::string& AName, const std::string& AValue,
                                TgoWatchAlign AValueAlign) {
  TgoLiveWatch w;
  w.Name = AName;
  w.Value = AValue;
  w.ValueAlign = AValueAlign;
  FWatches.push_back(std::move(w));
}

void TgoLiveWatchesMessage::Add(const std::string& AName, std::int32_t AValue,
                                TgoWatchAlign AValueAlign) {
  Add(AName, rtl::IntToStr(AValue), AValueAlign);
}

void TgoLiveWatchesMessage::Add(const std::string& AName, bool AValue,
                                TgoWatchAlign AValueAlign) {
  Add(AName, rtl::BoolToStr(AValue, true), AValueAlign);
}

void TgoLiveWatchesMessage::Add(const std::string& AName, double AValue, int ANumDecimals,
                                TgoWatchAlign AValueAlign) {
  Add(AName, rtl::FloatToStrF(AValue, rtl::TFloatFormat::ffFixed, 15, ANumDecimals),
      AValueAlign);
}

}  // namespace wisp
