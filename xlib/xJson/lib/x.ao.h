#pragma once

// Auto-persisted objects: small settings and record objects that save
// themselves to, and load themselves from, one JSON file each (by default
// <executable folder>/CFG/<AOName>.json, UTF-8 without a byte-order mark).
// A descendant declares its data as published properties.

#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/Object.h"

namespace wisp {

class TAO : public rtl::TPersistent {
  RTL_CLASS(TAO, rtl::TPersistent)

 public:
  TAO() = default;
  // Leaves AOList.
  ~TAO() override;

  // Joins AOList, registers the class and its ancestors down to TAO (so
  // that readers can make it by name), then AfterCreate.
  void AfterConstruction() override;
  virtual void AfterCreate() {}

  // The display name, or "(" + class name + ")" when none is set.
  virtual std::string AOName() const;
  void SetAOName(const std::string& v) { fAOName = v; }
  const std::string& AOIcon() const { return FAOIcon; }
  void SetAOIcon(const std::string& v) { FAOIcon = v; }
  // The file: the one set, else <executable folder>/CFG/<AOName>.json (the
  // folder is made when missing).
  std::string fn() const;
  void Setfn(const std::string& v) { Ffn = v; }
  const std::string& AOG() const { return FAOG; }
  const std::string& AOGS() const { return FAOG; }
  void SetAOGS(const std::string& v) { FAOG = v; }
  // The descriptive text, or "()" when none is set.
  virtual std::string info() const;
  void Setinfo(const std::string& v) { Finfo = v; }

  // Writes the published properties (without class members) to fn through
  // a temporary file; true when that worked. Never raises.
  bool Save();
  // Reads fn into the published properties; false when the file is missing
  // or malformed. Never raises.
  bool Load();

 private:
  std::string fAOName;
  std::string FAOIcon;
  std::string Ffn;
  std::string FAOG;
  std::string Finfo;
};

// Every TAO in existence (not owned: each leaves the list when destroyed).
extern std::vector<TAO*> AOList;
// Switches: constructed objects do not join AOList / do not register.
extern bool AONoList;
extern bool AONoRegister;

}  // namespace wisp
