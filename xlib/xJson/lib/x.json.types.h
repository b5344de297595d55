#pragma once

// The object store's data types: the item kept for every object the store
// has turned into JSON or loaded from JSON, and the storage contract.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Object.h"
#include "rtl/StringList.h"

namespace wisp {

class tXJOps;

// The store's filtering mode, passed on as the engine's mode 0, 1 or 2:
// exclude by bare name, exclude by path, include by path.
enum tXJMode { xjDef, xjEx, xjInc };
RTL_ENUM(tXJMode, "x.json.types", xjDef, xjEx, xjInc)

// Shared by whoever holds it: the operations' item list, the caller that
// asked for it and a saver that keeps it; the last one frees it.
class tXJItem : public rtl::TPersistent {
  RTL_CLASS(tXJItem, rtl::TPersistent)

 public:
  tXJItem();
  ~tXJItem() override;

  const std::string& json() const { return Fjson; }
  void setjson(const std::string& v) { Fjson = v; }
  const std::string& name() const { return Fname; }
  void setname(const std::string& v) { Fname = v; }
  // The object described; null once it is destroyed.
  rtl::TObject* aObject() const { return FaObject.Get(); }
  void setaObject(rtl::TObject* v) { FaObject = v; }
  bool IsComp() const { return FIsComp; }
  void setIsComp(bool v) { FIsComp = v; }
  const std::string& classname() const { return Fclassname; }
  void setclassname(const std::string& v) { Fclassname = v; }
  const std::string& ownerName() const { return FownerName; }
  void setownerName(const std::string& v) { FownerName = v; }
  const std::string& ParentName() const { return FParentName; }
  void setParentName(const std::string& v) { FParentName = v; }
  rtl::TStringList* proplist() const { return Fproplist.get(); }
  rtl::TStringList* ParseLog() const { return FParseLog.get(); }
  // The operations that produced the item; null once they are destroyed.
  tXJOps* XJO() const;
  void setXJO(tXJOps* v);

  // The item's published properties as JSON (without json and ParseLog);
  // written, loads such JSON into the item.
  std::string MetaJson() const;
  void SetMetaJson(const std::string& text);
  // json pretty-printed; rtl::EConvertError when it is not a JSON object.
  std::string niceJson() const;

 private:
  std::string Fjson;
  std::string Fname;
  rtl::TWeakRef FaObject;
  bool FIsComp = false;
  std::string Fclassname;
  std::string FownerName;
  std::string FParentName;
  std::unique_ptr<rtl::TStringList> Fproplist;
  std::unique_ptr<rtl::TStringList> FParseLog;
  rtl::TWeakRef FXJO;
};

// Storage back-ends derive from this; here every operation does nothing and
// returns 0 (or an empty text).
class txjSaver : public rtl::TObject {
  RTL_CLASS(txjSaver, rtl::TObject)

 public:
  // A back-end that keeps an item keeps it by its shared pointer.
  virtual std::int32_t SaveItemToFile(const std::shared_ptr<tXJItem>& aitem, const std::string& afn,
                                      const std::string& aname);
  virtual std::int32_t LoadMeta(const std::string& afn);
  virtual std::int32_t SaveAllToFiles();
  virtual std::int32_t SaveAllToSingleFile(const std::string& afn);
  virtual std::int32_t SavetoDB(const std::shared_ptr<tXJItem>& aitem, const std::string& aName);
  virtual std::string LoadItemFromFile(const std::string& afn, const std::string& aname);

  // The items handed to the saver, held with the others that hold them.
  std::vector<std::shared_ptr<tXJItem>>& items() { return Fitems; }

 private:
  std::vector<std::shared_ptr<tXJItem>> Fitems;
};

}  // namespace wisp
