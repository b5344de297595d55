/*
 * Bounds how deeply JSON may nest. CheckDepth raises past AJMaxDepth, and CheckNesting visits
 * containers from an explicit heap stack, so even a deep document cannot overflow the call stack.
 */
#include "jsonfiles/x.ajo.Depth.h"

#include <utility>
#include <vector>

namespace wisp::ajo {

void CheckDepth(int depth) {
  if (depth > AJMaxDepth) throw EAJOError("JSON nested deeper than %d levels", AJMaxDepth);
}

void CheckNesting(const TJSONValue& jv) {
  std::vector<std::pair<const TJSONValue*, int>> pending{{&jv, 1}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    // Scalars add no depth: in [[1]] the containers have depths 1 and 2.
    if (!value->is_structured()) continue;
    CheckDepth(depth);
    for (const TJSONValue& child : *value) pending.emplace_back(&child, depth + 1);
  }
}

}  // namespace wisp::ajo
