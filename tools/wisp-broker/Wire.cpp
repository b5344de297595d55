#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
namespace {

template <class R>
R Decoded(const std::vector<uint8_t>& ABytes) {
  R record;
  ProtocolBuffer::Decode(ABytes, record);
  return record;
}

}  // namespace

TgoLogMessageProtocol DecodeLogMessage(const std::vector<uint8_t>& ABytes) {
  return Decoded<TgoLogMessageProtocol>(ABytes);
}

TgoLogLiveWatchesProtocol DecodeWatches(const std::vector<uint8_t>& ABytes) {
  return Decoded<TgoLogLiveWatchesProtocol>(ABytes);
}

TgoLogMemoryUsageProtocol DecodeMemoryUsage(const std::vector<uint8_t>& ABytes) {
  return Decoded<TgoLogMemoryUsageProtocol>(ABytes);
}

std::vector<uint8_t> EncodeCommand(int32_t ACommand, const std::vector<uint8_t>& AArgs) {
  return ProtocolBuffer::Encode(TgoLogCommandProtocol{ACommand, AArgs});
}

std::vector<uint8_t> EncodeHandles(const std::vector<uint64_t>& AHandles) {
  return ProtocolBuffer::Encode(TgoHandleArray{AHandles});
}

std::vector<uint8_t> CompressText(const std::string& AText) { return ZCompress(AText); }

std::string DecompressText(const std::vector<uint8_t>& AData) {
  const std::vector<uint8_t> text = ZDecompress(AData);
  return std::string(text.begin(), text.end());
}

std::vector<std::string> SplitCommaText(const std::string& AText) {
  // The reading side of the list's comma text: items end at a comma or a
  // blank; a quoted item keeps blanks and commas and has its quotes doubled.
  std::vector<std::string> items;
  const auto blank = [](char c) { return c >= 1 && c <= ' '; };
  size_t p = 0;
  const size_t n = AText.size();
  while (p < n && blank(AText[p])) ++p;
  while (p < n) {
    std::string item;
    if (AText[p] == '"') {
      ++p;
      while (p < n) {
        if (AText[p] == '"') {
          if (p + 1 < n && AText[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += AText[p++];
      }
    } else {
      const size_t start = p;
      while (p < n && !blank(AText[p]) && AText[p] != ',' && AText[p] != '\0') ++p;
      item.assign(AText, start, p - start);
    }
    items.push_back(std::move(item));
    while (p < n && blank(AText[p])) ++p;
    if (p < n && AText[p] == ',') {
      if (p + 1 == n) items.emplace_back();
      do ++p;
      while (p < n && blank(AText[p]));
    } else if (p < n && AText[p] == '\0') {
      break;
    }
  }
  return items;
}

}  // namespace wisp::broker
