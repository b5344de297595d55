#pragma once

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

 protected:
  // For outputs that keep the text elsewhere.
  TOutput() = default;
  // Writes one whole entry; called under the output's lock.
  virtual void Write(const std::string& AText);

 private:
  std::mutex FLock;
  std::ostream* FStream = nullptr;  // not owned
};

}  // namespace wisp::broker
