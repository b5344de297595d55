#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace wisp::send {

// A steady stream of log texts, to load a broker.
struct TStreamOptions {
  int64_t Count = 0;   // messages; 0: no stream
  int IntervalMs = 0;  // between two messages; 0: as fast as they go
  int Size = 100;      // bytes of text each
};

struct TStreamResult {
  int64_t Sent = 0;       // log calls made
  uint64_t Dropped = 0;   // of them, dropped because the backlog was full
  size_t Unsent = 0;      // still queued when the wait ended
  double Seconds = 0;     // from the first call until the queue drained
};

// The text of message ANumber: "#ANumber " filled up with '.' to ASize
// bytes (cut short when ASize is smaller).
std::string StreamText(int64_t ANumber, int ASize);

// Logs the stream through the process-wide log client (already Init'ed),
// then waits until the cloud logger's queue is empty or AWait passed,
// running the main thread's work meanwhile.
TStreamResult RunStream(const TStreamOptions& AOptions, std::chrono::seconds AWait);

// "sent N messages of S bytes in T s (R/s), dropped D[, U still queued]".
std::string StreamReport(const TStreamOptions& AOptions, const TStreamResult& AResult);

}  // namespace wisp::send
