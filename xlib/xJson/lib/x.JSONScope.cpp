/*
 * Drops a dotted path's last segment when it has two or more dots; otherwise the path becomes
 * root.
 */
#include "xlib/xJson/lib/x.JSONScope.h"

namespace wisp {

void ChopJSONPath(std::string& path) {
  size_t last = path.rfind('.');
  if (last != std::string::npos && last > 0 && path.rfind('.', last - 1) != std::string::npos)
    path.resize(last);
  else
    path.assign("root");
}

}  // namespace wisp
