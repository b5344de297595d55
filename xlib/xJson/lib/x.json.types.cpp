/*
 * Implements the item's JSON helpers and the base saver, whose operations do nothing. MetaJson and
 * SetMetaJson round-trip the item's published properties through a memory stream and the
 * persistence facade. niceJson re-parses json and turns any parse failure into rtl::EConvertError.
 * The RTL_DESCRIBE block for tXJItem publishes the properties that MetaJson writes and SetMetaJson
 * reads back.
 */
#include "xlib/xJson/lib/x.json.types.h"

#include <nlohmann/json.hpp>

#include "rtl/Exception.h"
#include "rtl/Stream.h"
#include "xlib/xJson/lib/x.Persistence.h"
#include "xlib/xJson/lib/x.json.h"

namespace wisp {

tXJItem::tXJItem()
    : Fproplist(std::make_unique<rtl::TStringList>()), FParseLog(std::make_unique<rtl::TStringList>()) {}
tXJItem::~tXJItem() = default;

std::string tXJItem::MetaJson() const {
  XPersistence facade;
  rtl::TMemoryStream stream;
  // Mode 1 excludes by path, so the two root paths leave json and ParseLog out of the output.
  facade.KwSaveSettingsToStream(const_cast<tXJItem*>(this), 1, {"root.json", "root.ParseLog"}, false,
                                false, false, true, stream);
  return stream.DataString();
}

void tXJItem::SetMetaJson(const std::string& text) {
  rtl::TMemoryStream stream(text);
  XPersistence::LoadSettingsFromStream(this, stream);
}

std::string tXJItem::niceJson() const {
  nlohmann::ordered_json doc;
  try {
    // ordered_json keeps the keys in their original order, so the pretty-printed text differs from
    // json only in layout.
    doc = nlohmann::ordered_json::parse(Fjson);
  } catch (const std::exception& e) {
    throw rtl::EConvertError(e.what());
  }
  // Valid JSON that is not an object is rejected: for example "[1,2]" parses but throws here.
  if (!doc.is_object()) throw rtl::EConvertError("JSON object expected");
  return doc.dump(4);
}

tXJOps* tXJItem::XJO() const { return static_cast<tXJOps*>(FXJO.Get()); }
void tXJItem::setXJO(tXJOps* v) { FXJO = v; }

std::int32_t txjSaver::SaveItemToFile(const std::shared_ptr<tXJItem>&, const std::string&, const std::string&) {
  return 0;
}
std::int32_t txjSaver::LoadMeta(const std::string&) { return 0; }
std::int32_t txjSaver::SaveAllToFiles() { return 0; }
std::int32_t txjSaver::SaveAllToSingleFile(const std::string&) { return 0; }
std::int32_t txjSaver::SavetoDB(const std::shared_ptr<tXJItem>&, const std::string&) { return 0; }
std::string txjSaver::LoadItemFromFile(const std::string&, const std::string&) { return {}; }

RTL_DESCRIBE(tXJItem, "x.json.types") {
  c.Published()
      .Property("json", &tXJItem::json, &tXJItem::setjson)
      .Property("name", &tXJItem::name, &tXJItem::setname)
      .Property("IsComp", &tXJItem::IsComp, &tXJItem::setIsComp)
      .Property("classname", &tXJItem::classname, &tXJItem::setclassname)
      .Property("ownerName", &tXJItem::ownerName, &tXJItem::setownerName)
      .Property("ParentName", &tXJItem::ParentName, &tXJItem::setParentName)
      .Property("ParseLog", &tXJItem::ParseLog);
}

RTL_DESCRIBE(txjSaver, "x.json.types") {}

}  // namespace wisp
