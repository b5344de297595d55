// The broker's renderers (console printer, viewer JSON, stored-record search
// output) over data a peer chose, after decompression: the first byte picks
// the data format, the second how often the rest repeats (up to 8 MiB), so
// that deep nesting and large inflated data are in easy reach.
#include <algorithm>
#include <cstdint>
#include <string>

#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "tools/wisp-broker/StoredPrinter.h"
#include "tools/wisp-broker/ViewerJson.h"
#include "wisp/wisp.Modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static wisp::ModuleScope modules;
  if (ASize < 3) return 0;
  static const int32_t formats[] = {
      wisp::DATA_FORMAT_TEXT,         wisp::DATA_FORMAT_STRING_LIST, wisp::DATA_FORMAT_BINARY,
      wisp::DATA_FORMAT_OBJECT,       wisp::LOG_COMMAND_PING,        wisp::LOG_COMMAND_CLIENT_INFO,
      wisp::LOG_COMMAND_CUSTOM,       wisp::LOG_COMMAND_LIVE_WATCHES,
      wisp::LOG_COMMAND_MEMORY_USAGE, wisp::DATA_FORMAT_CONNECTED};
  const int32_t format = formats[AData[0] % std::size(formats)];
  const std::string unit(reinterpret_cast<const char*>(AData + 2), ASize - 2);
  const size_t times = std::min<size_t>(size_t(AData[1]) * AData[1] * 16 + 1,
                                        (size_t(8) << 20) / unit.size());
  std::string data;
  data.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) data += unit;

  wisp::broker::TReceivedRecord received;
  wisp::TgoLogMessageProtocol& record = received.Record;
  record.DataFormat = format;
  record.TimeStamp = 45000.5;
  const bool zipped = format == wisp::DATA_FORMAT_OBJECT || format == wisp::LOG_COMMAND_CUSTOM;
  if (zipped) {
    record.Data = wisp::ZCompress(data);
  } else {
    record.Data.assign(data.begin(), data.end());
  }
  record.MessageText = data.substr(0, 1 << 20);
  record.AppName = unit;
  received.Client = 1;
  received.Received = 45000.5;
  wisp::broker::FormatReceived(received);
  wisp::broker::JsonText(wisp::broker::RecordJson(received, 1));
  return 0;
}
