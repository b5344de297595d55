#include "tools/wisp-broker/Output.h"

namespace wisp::broker {

void TOutput::Line(const std::string& AText) {
  std::lock_guard lock(FLock);
  Write(AText + '\n');
}

void TOutput::Entry(const std::vector<std::string>& ALines) {
  std::string text;
  bool first = true;
  for (const std::string& line : ALines) {
    if (!first) text += "    ";
    text += line;
    text += '\n';
    first = false;
  }
  std::lock_guard lock(FLock);
  Write(text);
}

void TOutput::Block(const std::string& AText) {
  std::lock_guard lock(FLock);
  Write(!AText.empty() && AText.back() != '\n' ? AText + '\n' : AText);
}

void TOutput::Write(const std::string& AText) {
  if (FStream == nullptr) return;
  *FStream << AText;
  FStream->flush();
}

}  // namespace wisp::broker
