// Adapters from the text the Unix ifconfig tool prints (macOS form).

#include <string_view>

#include "device/libloginfo.h"
#include "rtl/LogServices.h"
#include "rtl/Text.h"

namespace wisp {
namespace {

constexpr std::string_view kCRLF = "\r\n";

// The text after the first `marker` of the block, up to the nearest of
// `ends` or the end of the block; empty when the marker is absent.
std::string After(std::string_view block, std::string_view marker, std::string_view ends) {
  const size_t at = block.find(marker);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = block.substr(at + marker.size());
  return std::string(rest.substr(0, rest.find_first_of(ends)));
}

// The word after a marker: up to a blank, CR or LF.
std::string WordAfter(std::string_view block, std::string_view marker) {
  return After(block, marker, " \r\n");
}

// The rest of the marker's line.
std::string LineAfter(std::string_view block, std::string_view marker) {
  return After(block, marker, "\r\n");
}

}  // namespace

std::unique_ptr<TNetCardList> tLogInfo::ParseIFConfig(const std::string& s) {
  auto list = std::make_unique<TNetCardList>(true);
  std::string block;
  auto finish = [&] {
    const std::string ip = WordAfter(block, "inet ");
    if (ip.empty()) return;  // no IPv4 address: no card
    std::unique_ptr<tLogNetCard> card = rtl::Create<tLogNetCard>();
    const std::string name = block.substr(0, block.find(':'));
    card->SetAdapterName(name);
    card->SetName(name);
    card->SetStatus(LineAfter(block, "status: "));
    card->SetIPAddress(ip);
    card->SetSpeed(LineAfter(block, "media: "));
    card->SetMTU(WordAfter(block, "mtu "));
    card->SetCardType(LineAfter(block, "type: "));
    card->SetLinkQuality(LineAfter(block, "link quality: "));
    card->SetLinkRate(LineAfter(block, "link rate: "));
    card->SetLowPowerMode(LineAfter(block, "low power mode: "));
    card->SetOSXDetail(block);
    card->SetOperStatus(card->Status() == "active" ? "1" : "0");
    tLogNetCard* added = card.get();
    list->Add(std::move(card));
    if (added->OperStatus() == "1")
      rtl::ClassLog(this)->Send(rtl::Variant("   CARD " + ip), static_cast<rtl::TObject*>(added), rtl::xNormal);
  };
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find_first_of("\r\n", start);
    if (end == std::string::npos) end = s.size();
    const std::string_view line = std::string_view(s).substr(start, end - start);
    start = end + 1;
    if (end < s.size() && s[end] == '\r' && start < s.size() && s[start] == '\n') ++start;
    if (rtl::Trim(line).empty()) continue;
    if (line.front() == '\t') {
      block += rtl::Trim(line);
      block += kCRLF;
    } else {
      if (!block.empty()) finish();
      block = std::string(rtl::Trim(line)) + std::string(kCRLF);
    }
  }
  if (!block.empty()) finish();
  return list;
}

}  // namespace wisp
