/*
 * Writes console text. Each call builds one whole string outside the lock and hands it to the
 * virtual Write under FLock, so concurrent callers never interleave and a subclass can send the
 * text elsewhere. Every piece passes through Safe first, and PeerFault adds a per-second rate
 * limit whose counters FLock also guards.
 */
#include "tools/wisp-broker/Output.h"

#include <algorithm>
#include <string_view>

#include "tools/wisp-broker/TextDump.h"

namespace wisp::broker {
namespace {

// The last guard before the terminal: whatever a caller forgot to make
// printable is made so here; line breaks stay. Printable text is unchanged.
std::string Safe(std::string_view AText) {
  std::string result;
  result.reserve(AText.size() + 1);
  size_t start = 0;
  // The <= keeps a trailing line end: "a\n" gives "a", then '\n', then an empty last piece, so the
  // text keeps its shape.
  while (start <= AText.size()) {
    const size_t end = std::min(AText.find('\n', start), AText.size());
    result += Printable(AText.substr(start, end - start));
    if (end == AText.size()) break;
    result += '\n';
    start = end + 1;
  }
  return result;
}

}  // namespace

void TOutput::Line(const std::string& AText) {
  const std::string text = Safe(AText) + '\n';
  std::lock_guard lock(FLock);
  Write(text);
}

void TOutput::Entry(const std::vector<std::string>& ALines) {
  std::string text;
  bool first = true;
  for (const std::string& line : ALines) {
    if (!first) text += "    ";
    text += Safe(line);
    text += '\n';
    first = false;
  }
  std::lock_guard lock(FLock);
  Write(text);
}

void TOutput::Block(const std::string& AText) {
  std::string text = Safe(AText);
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::lock_guard lock(FLock);
  Write(text);
}

void TOutput::PeerFault(const std::string& AText) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(FLock);
  if (now - FFaultSecond >= std::chrono::seconds(1)) {
    FFaultSecond = now;
    FFaultsThisSecond = 0;
  }
  // Dropped lines count too, so the limit holds for the rest of the second; the first line written
  // after it carries the number that was left out.
  if (++FFaultsThisSecond > PeerFaultsPerSecond) {
    ++FFaultsLeftOut;
    return;
  }
  std::string text = Safe(AText) + '\n';
  if (FFaultsLeftOut > 0) {
    text = "!! (" + std::to_string(FFaultsLeftOut) + " more such lines were left out)\n" + text;
    FFaultsLeftOut = 0;
  }
  Write(text);
}

void TOutput::Write(const std::string& AText) {
  // Null only for a subclass built with the protected constructor that does not override Write.
  if (FStream == nullptr) return;
  *FStream << AText;
  FStream->flush();
}

}  // namespace wisp::broker
