#pragma once

#include <chrono>
#include <cstddef>

namespace wisp::broker {

// What one peer of the viewer's HTTP side may cost. A slow or endless sender
// holds a connection and a small buffer, never a thread.
struct THttpLimits {
  // A request's line and headers must have arrived whole within this
  // (counted from its first byte; a new connection's from its accept).
  std::chrono::milliseconds HeaderDeadline{10000};
  size_t MaxHeaderBytes = 16 * 1024;  // request line and headers together
  size_t MaxHeaderCount = 64;
  size_t MaxBody = 64 * 1024;
  // Live event streams open at once; one more is answered 503.
  size_t MaxStreams = 8;
  // Threads for all other requests.
  size_t Workers = 8;
  // Connections held at once; beyond it the one waiting longest for its
  // headers is dropped.
  size_t MaxConnections = 256;
  // An idle kept-alive connection is closed after this.
  std::chrono::milliseconds KeepAlive{5000};
  // A worker waits this long for each piece of a body, and for the peer to
  // take each piece of a response.
  std::chrono::milliseconds IoTimeout{5000};
};

}  // namespace wisp::broker
