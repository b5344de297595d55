#pragma once

#include <atomic>
#include <string>

namespace wisp::broker {

// Reads lines from a file descriptor without blocking shutdown: it waits in
// short steps and gives up when told to stop, so the console thread can be
// joined while nobody types.
class TLineReader {
 public:
  enum class TResult { Line, EndOfInput, Stopped };

  TLineReader(int AFd, const std::atomic<bool>& AStop) : FFd(AFd), FStop(AStop) {}

  // The next line without its line break (a CR before it is dropped too).
  TResult Next(std::string& ALine);

 private:
  bool TakeLine(std::string& ALine);

  int FFd;
  const std::atomic<bool>& FStop;
  std::string FBuffer;
  bool FEnded = false;
};

}  // namespace wisp::broker
