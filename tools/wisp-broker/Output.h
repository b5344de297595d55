#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace wisp::broker {

// The broker's console output. The protocol thread and the console thread
// both print; each entry is written whole and flushed, so lines never mix and
// a pipe reader sees them at once.
class TOutput {
 public:
  explicit TOutput(std::ostream& AStream) : FStream(&AStream) {}
  virtual ~TOutput() = default;

  void Line(const std::string& AText);
  // The first line as given, the others indented below it.
  void Entry(const std::vector<std::string>& ALines);
  // Text of several lines (as from the help), written as it is.
  void Block(const std::string& AText);
  // A line about something a peer did wrong: at most PeerFaultsPerSecond are
  // written a second, so that a peer cannot flood the terminal with them;
  // the next one written tells how many were left out.
  void PeerFault(const std::string& AText);
  static constexpr int PeerFaultsPerSecond = 20;

 protected:
  // For outputs that keep the text elsewhere.
  TOutput() = default;
  // Writes one whole entry; called under the output's lock.
  virtual void Write(const std::string& AText);

 private:
  std::mutex FLock;
  std::ostream* FStream = nullptr;  // not owned
  std::chrono::steady_clock::time_point FFaultSecond{};
  int FFaultsThisSecond = 0;
  uint64_t FFaultsLeftOut = 0;
};

}  // namespace wisp::broker
