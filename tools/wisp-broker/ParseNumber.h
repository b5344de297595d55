#pragma once

#include <charconv>
#include <string_view>

namespace wisp::broker {

// The whole text as a decimal number; false for anything else (signs,
// blanks, trailing characters, overflow).
template <class T>
bool ParseNumber(std::string_view AText, T& AValue) {
  if (AText.empty()) return false;
  const auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return ec == std::errc() && end == AText.data() + AText.size();
}

}  // namespace wisp::broker
