// The JSON token reader over any bytes, through a token-by-token copy. Input
// the reader accepts must be written as JSON that reads back to the same
// copy: the writer's output is the reader's own language.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/Stream.h"
#include "rtl/Exception.h"
#include "xlib/xJson/lib/x.JSONCopy.h"

namespace {

// The copy of every value in the text; false when the reader refused it.
bool Copy(const std::string& AText, std::string& ACopy) {
  rtl::TMemoryStream in(AText);
  rtl::TMemoryStream out;
  try {
    wisp::XJSONReader reader(in);
    wisp::XJSONWriter writer(out);
    while (!reader.Eof()) wisp::CopyJSONValue(reader, writer);
    writer.Flush();
  } catch (const rtl::Exception&) {
    return false;
  }
  ACopy = out.DataString();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string first;
  if (!Copy(std::string(reinterpret_cast<const char*>(AData), ASize), first)) return 0;
  std::string second;
  if (!Copy(first, second) || second != first) std::abort();
  return 0;
}
