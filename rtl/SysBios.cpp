/*
 * Fills the three DMI texts, reading one file each under the root and trimming surrounding
 * whitespace.
 */
#include "rtl/SysBios.h"

#include "rtl/SysInfo.h"
#include "rtl/Text.h"

namespace rtl {

void TSysBios::Refresh() {
  auto dmi = [&](const char* file) {
    return std::string(Trim(ReadFileUnder(root_, std::string("sys/class/dmi/id/") + file)));
  };
  manufacturer_ = dmi("sys_vendor");
  model_ = dmi("product_name");
  board_ = dmi("board_name");
}

}  // namespace rtl
