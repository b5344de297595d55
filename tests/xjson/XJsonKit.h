#pragma once

// Helpers of the JSON engine tests: raised messages, reading a whole
// document, writing one into a string.
#include <exception>
#include <functional>
#include <string>

#include "rtl/Exception.h"
#include "rtl/Stream.h"
#include "xlib/xJson/lib/x.JSONCopy.h"
#include "xlib/xJson/lib/x.JSONReader.h"
#include "xlib/xJson/lib/x.JSONWriter.h"

namespace wisp::test {

// The message of the E that `f` raises, or what happened instead.
template <class E, class F>
std::string Raised(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
  return "nothing raised";
}

// The text a writer delivers for the calls of `body`.
inline std::string Written(const std::function<void(XJSONWriter&)>& body, int indent = 0) {
  rtl::TMemoryStream stream;
  {
    XJSONWriter w(stream);
    w.SetIndentLength(indent);
    body(w);
  }
  return stream.DataString();
}

// The document read token by token and written again compactly; the end
// of the input is checked too.
inline std::string Reformat(const std::string& json) {
  rtl::TMemoryStream in(json);
  XJSONReader reader(in);
  std::string text = Written([&](XJSONWriter& w) { CopyJSONValue(reader, w); });
  reader.Eof();
  return text;
}

}  // namespace wisp::test
