#pragma once

// What the JSON token writer and reader share: the scope states, the scope
// stack with its fixed depth, the messages both raise, and the rule that
// shortens a dotted object path.

#include <array>
#include <cstdint>
#include <string>

namespace wisp {

// Scope state, one byte.
enum XJSONScope : std::uint8_t {
  jscEmptyDocument = 0,     // document, nothing written yet
  jscEmptyArray = 1,        // array opened, no element yet
  jscEmptyObject = 2,       // object opened, no member yet
  jscNonEmptyDocument = 3,  // the root value has been started
  jscNonEmptyArray = 4,     // array with at least one element
  jscNonEmptyObject = 5,    // object with at least one member
  jscDanglingName = 6,      // a member name is out, its value pending
};

namespace xjson {
inline constexpr const char* MultipleRootNotAllowedText = "Multiple root values not allowed";
inline constexpr const char* ObjectOrArrayExpectedText =
    "Object or array expected as top-level value";
inline constexpr const char* TooManyDepthLevelsText =
    "Maximum level of nested structured reached.";
}  // namespace xjson

// The scope stack: the document scope plus at most 255 nested arrays and
// objects. Fixed storage, so no input or call sequence can grow it.
struct XJSONScopeStack {
  static constexpr std::int32_t Capacity = 256;

  std::array<XJSONScope, Capacity> FStack{};
  std::int32_t FStackSize = 0;

  bool Empty() const { return FStackSize == 0; }
  bool Full() const { return FStackSize >= Capacity; }
  // Callers check Full()/Empty() first and raise their own exception.
  void Push(XJSONScope s) { FStack[FStackSize++] = s; }
  void Pop() { --FStackSize; }
  XJSONScope& Top() { return FStack[FStackSize - 1]; }
};

// Drops the last segment of a dotted path: root.A.B becomes root.A, while
// root.A, root and a path without a dot become root.
void ChopJSONPath(std::string& path);

}  // namespace wisp
