// The broker's record printer over any log record that decodes.
#include <cstdint>

#include "tools/wisp-broker/RecordPrinter.h"
#include "wisp/wisp.Modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static wisp::ModuleScope modules;
  wisp::TgoLogMessageProtocol record;
  try {
    rtl::ProtocolBuffer::Decode(AData, ASize, record);
  } catch (const rtl::ProtocolBuffer::EProtocolBufferError&) {
    return 0;
  }
  wisp::broker::FormatRecord(record, 1, 45000.5);
  return 0;
}
