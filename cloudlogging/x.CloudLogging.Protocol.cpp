/*
 * Wraps zlib for the log protocol and builds the comma text of a string list. ZCompress deflates a
 * whole buffer in one compress2 call. ZDecompressPrefix inflates in bounded chunks, so a stream
 * from the network never yields more than the caller's limit, and it reports whether the whole
 * stream fit. ZDecompress uses the prefix reader and raises ECompressionError when the result is
 * cut short. StringListCommaText builds the text for data format 1.
 */
#include "cloudlogging/x.CloudLogging.Protocol.h"

#include <zlib.h>

#include <algorithm>

#include "rtl/StringList.h"

namespace wisp {

std::vector<uint8_t> ZCompress(const std::vector<uint8_t>& AData) {
  // compressBound is zlib's worst-case output size, so one buffer always suffices; compress2 then
  // overwrites size with the bytes actually written, and the resize trims the rest.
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

std::vector<uint8_t> ZDecompressPrefix(const std::vector<uint8_t>& AData, size_t AMaxSize,
                                       bool& AComplete) {
  AComplete = false;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw ECompressionError("Decompression failed");
  std::vector<uint8_t> result;
  uint8_t chunk[16384];
  stream.next_in = const_cast<Bytef*>(AData.data());
  stream.avail_in = uInt(AData.size());
  int status = Z_OK;
  while (status == Z_OK && result.size() < AMaxSize) {
    // Never more than the limit: a small stream may inflate a thousandfold.
    stream.next_out = chunk;
    // Each call gets a full chunk or just the room left under the limit; with AMaxSize 20000 the
    // first call may fill 16384 bytes and the second at most 3616.
    stream.avail_out = uInt(std::min(sizeof(chunk), AMaxSize - result.size()));
    const uInt room = stream.avail_out;
    status = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = room - stream.avail_out;
    if (status != Z_OK && status != Z_STREAM_END) break;
    result.insert(result.end(), chunk, chunk + produced);
    // No progress with input left over means the stream is truncated.
    if (status == Z_OK && produced == 0 && stream.avail_in == 0) status = Z_BUF_ERROR;
  }
  if (status == Z_OK && result.size() >= AMaxSize) {
    // Full: the stream is complete only if nothing more comes out of it.
    uint8_t probe;
    stream.next_out = &probe;
    stream.avail_out = 1;
    status = inflate(&stream, Z_NO_FLUSH);
    // A one-byte probe decides: 10 of 10 bytes then Z_STREAM_END with the byte unused means
    // complete; an 11th byte produced means more remains, marked as Z_MEM_ERROR.
    if (status == Z_OK || (status == Z_STREAM_END && stream.avail_out == 0)) status = Z_MEM_ERROR;
  }
  inflateEnd(&stream);
  // The marker returns the prefix with AComplete left false; only Z_STREAM_END sets it.
  if (status == Z_MEM_ERROR) return result;
  if (status != Z_STREAM_END) throw ECompressionError("Invalid zlib stream");
  AComplete = true;
  return result;
}

std::vector<uint8_t> ZDecompress(const std::vector<uint8_t>& AData, size_t AMaxSize) {
  bool complete = false;
  std::vector<uint8_t> result = ZDecompressPrefix(AData, AMaxSize, complete);
  if (!complete) throw ECompressionError("Decompressed data too large");
  return result;
}

// Going through TStringList gives the same quoting and separators as TStrings::CommaText.
std::string StringListCommaText(const std::vector<std::string>& AItems) {
  rtl::TStringList list;
  list.AddStrings(AItems);
  return list.CommaText();
}

}  // namespace wisp
