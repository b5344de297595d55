/*
 * Implements auto-persisted objects that track themselves in the global AOList, register their
 * classes for creation by name, and save or load their published properties as JSON in their own
 * file through xjToJson and xjFromJson. Save and Load catch every std::exception, log it against
 * the object and report failure as false.
 */
#include "xlib/xJson/lib/x.ao.h"

#include <algorithm>

#include "rtl/Files.h"
#include "rtl/LogServices.h"
#include "rtl/SysInfo.h"
#include "xlib/xJson/lib/x.json.h"

namespace wisp {

std::vector<TAO*> AOList;
bool AONoList = false;
bool AONoRegister = false;

// Removes every occurrence of this object, so a destroyed object never stays in the list.
TAO::~TAO() { std::erase(AOList, this); }

void TAO::AfterConstruction() {
  if (!AONoList) AOList.push_back(this);
  if (!AONoRegister) {
    // Walks from the object's own class up to, but not including, TPersistent; a registration that
    // raises is logged and the walk goes on.
    for (rtl::TClass c = ClassType(); c && c != rtl::TPersistent::StaticClass(); c = c->ClassParent()) {
      try {
        rtl::RegisterClass(c);
      } catch (const std::exception& e) {  // another class of the same name
        rtl::ClassLog(this)->error("AfterConstruction", e.what());
      }
    }
  }
  AfterCreate();
}

std::string TAO::AOName() const { return fAOName.empty() ? "(" + ClassName() + ")" : fAOName; }

std::string TAO::info() const { return Finfo.empty() ? "()" : Finfo; }

// Each call without a set file makes the CFG folder when missing; for class TMyCfg with no name
// set, the file is CFG/(TMyCfg).json.
std::string TAO::fn() const {
  if (!Ffn.empty()) return Ffn;
  std::string folder = rtl::JoinPath(rtl::ExecutableFolder(), "CFG");
  rtl::ForceDirectories(folder);
  return rtl::JoinPath(folder, AOName() + ".json");
}

bool TAO::Save() {
  try {
    std::string text = xjToJson(this, true);
    rtl::WriteAllText(fn(), text);  // beside the file, then moved over it
    // The result is whether fn exists after writing.
    return rtl::FileExists(fn());
  } catch (const std::exception& e) {
    rtl::ClassLog(this)->error(e.what());
    return false;
  }
}

bool TAO::Load() {
  try {
    const std::string file = fn();
    if (!rtl::FileExists(file)) return false;
    // A missing file gives false without logging anything.
    return xjFromJson(rtl::ReadAllText(file), this, true);
  } catch (const std::exception& e) {
    rtl::ClassLog(this)->error(e.what());
    return false;
  }
}

RTL_DESCRIBE(TAO, "x.ao") {
  c.Public()
      .Property("AOName", &TAO::AOName, &TAO::SetAOName)
      .Property("AOIcon", &TAO::AOIcon, &TAO::SetAOIcon)
      .Property("fn", &TAO::fn, &TAO::Setfn)
      .Property("AOGS", &TAO::AOGS, &TAO::SetAOGS)
      .Property("info", &TAO::info, &TAO::Setinfo);
  c.Published().Property("AOG", &TAO::AOG);
}

}  // namespace wisp
