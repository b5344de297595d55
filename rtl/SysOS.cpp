/*
 * Fills name, edition and kernel release from the parsed os-release fields and the kernel's
 * osrelease file under the root. A missing field leaves an empty text.
 */
#include "rtl/SysOS.h"

#include "rtl/SysInfo.h"
#include "rtl/Text.h"

namespace rtl {

void TSysOS::Refresh() {
  const auto fields = ParseOSRelease(ReadOSRelease(root_));
  auto field = [&](const char* key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  };
  name_ = field("NAME");
  edition_ = field("VERSION");
  if (edition_.empty()) edition_ = field("VERSION_ID");
  version_ = std::string(Trim(ReadFileUnder(root_, "proc/sys/kernel/osrelease")));
}

}  // namespace rtl
