#include "cloudlogging/x.CloudLogging.Protocol.h"

#include <zlib.h>

#include "rtl/StringList.h"

namespace wisp {

std::vector<uint8_t> ZCompress(const std::vector<uint8_t>& AData) {
  uLongf size = compressBound(uLong(AData.size()));
  std::vector<uint8_t> result(size);
  if (compress2(result.data(), &size, AData.data(), uLong(AData.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    throw ECompressionError("Compression failed");
  result.resize(size);
  return result;
}

std::vector<uint8_t> ZCompress(const std::string& AText) {
  return ZCompress(std::vector<uint8_t>(AText.begin(), AText.end()));
}

std::vector<uint8_t> ZDecompress(const std::vector<uint8_t>& AData, size_t AMaxSize) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw ECompressionError("Decompression failed");
  std::vector<uint8_t> result;
  uint8_t chunk[16384];
  stream.next_in = const_cast<Bytef*>(AData.data());
  stream.avail_in = uInt(AData.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof(chunk);
    status = inflate(&stream, Z_NO_FLUSH);
    size_t produced = sizeof(chunk) - stream.avail_out;
    if (status != Z_OK && status != Z_STREAM_END) break;
    if (result.size() + produced > AMaxSize) {
      status = Z_MEM_ERROR;
      break;
    }
    result.insert(result.end(), chunk, chunk + produced);
    // No progress with input left over means the stream is truncated.
    if (status == Z_OK && produced == 0 && stream.avail_in == 0) status = Z_BUF_ERROR;
  }
  inflateEnd(&stream);
  if (status == Z_MEM_ERROR) throw ECompressionError("Decompressed data too large");
  if (status != Z_STREAM_END) throw ECompressionError("Invalid zlib stream");
  return result;
}

std::string StringListCommaText(const std::vector<std::string>& AItems) {
  rtl::TStringList list;
  list.AddStrings(AItems);
  return list.CommaText();
}

}  // namespace wisp
