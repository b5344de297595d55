#pragma once

#include "xlib/xJson/lib/x.JSONReader.h"
#include "xlib/xJson/lib/x.JSONWriter.h"

namespace wisp {

// Reads the next value, and everything inside it, token by token and writes
// each token again: names and strings unescaped and escaped anew, integers
// that fit 64 bits exactly, other numbers as doubles. Raises what the reader
// and the writer raise. At the end of the input it does nothing.
void CopyJSONValue(XJSONReader& in, XJSONWriter& out);

}  // namespace wisp
