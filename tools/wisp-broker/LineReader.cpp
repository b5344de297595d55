/*
 * Splits a descriptor's bytes into lines: Next first hands out any whole line already buffered,
 * and only when none is left checks the stop flag and polls the descriptor in 100 ms steps,
 * appending each read to the buffer, so a buffered line still comes out after a stop.
 */
#include "tools/wisp-broker/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace wisp::broker {

bool TLineReader::TakeLine(std::string& ALine) {
  const size_t end = FBuffer.find('\n');
  if (end == std::string::npos) return false;
  ALine.assign(FBuffer, 0, end);
  FBuffer.erase(0, end + 1);
  if (!ALine.empty() && ALine.back() == '\r') ALine.pop_back();
  return true;
}

TLineReader::TResult TLineReader::Next(std::string& ALine) {
  while (true) {
    if (TakeLine(ALine)) return TResult::Line;
    if (FEnded) {
      if (FBuffer.empty()) return TResult::EndOfInput;
      // A last line without a line break.
      ALine.swap(FBuffer);
      FBuffer.clear();
      return TResult::Line;
    }
    if (FStop.load()) return TResult::Stopped;

    pollfd item{FFd, POLLIN, 0};
    const int ready = ::poll(&item, 1, 100);
    if (ready < 0) {
      if (errno == EINTR) continue;
      FEnded = true;
      continue;
    }
    if (ready == 0) continue;
    char chunk[4096];
    const ssize_t count = ::read(FFd, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero bytes or any read error other than EINTR and EAGAIN ends the input, but lines already
    // buffered are still returned first.
    if (count <= 0) {
      FEnded = true;
      continue;
    }
    FBuffer.append(chunk, static_cast<size_t>(count));
  }
}

}  // namespace wisp::broker
