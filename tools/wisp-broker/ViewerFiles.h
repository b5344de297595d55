#pragma once

#include <string_view>

namespace wisp::broker {

// The viewer page's files, built into the broker (Chart.js included).
struct TViewerFile {
  std::string_view Path;  // "/", "/viewer.js", ...
  std::string_view Type;  // its content type
  std::string_view Content;
};

// The file served at APath; nullptr when there is none.
const TViewerFile* FindViewerFile(std::string_view APath);

}  // namespace wisp::broker
