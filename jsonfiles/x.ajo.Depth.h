#pragma once

// Nesting limits of annotated JSON: every walk over a document stops at
// AJMaxDepth instead of recursing on, so no document can exhaust the stack.

#include "jsonfiles/x.ajo.h"

namespace wisp::ajo {

// Raises EAJOError when depth (1 for the document's own container) is past
// AJMaxDepth.
void CheckDepth(int depth);
// The same for the deepest container of jv; walks without recursion.
void CheckNesting(const TJSONValue& jv);

}  // namespace wisp::ajo
