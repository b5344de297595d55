// The info object of an annotated document: its annotations, writing them
// back and rendering the document.

#include "jsonfiles/x.ajo.Depth.h"
#include "jsonfiles/x.ajo.h"
#include "rtl/Convert.h"
#include "rtl/LogServices.h"
#include "rtl/Text.h"

namespace wisp {

RTL_DESCRIBE(TAJStringOptions, "x.ajo") {
  c.Published()
      .Property("RemoveEsc", &TAJStringOptions::RemoveEsc, &TAJStringOptions::SetRemoveEsc)
      .Property("indent", &TAJStringOptions::indent, &TAJStringOptions::Setindent);
}

RTL_DESCRIBE(TAJInfo, "x.ajo") {
  c.Public().Property("prepared", &TAJInfo::prepared);
}

// A null ajv is replaced by an empty JSON null value, so jv() never returns null; the string
// options default to RemoveEsc on and an indent of 2.
TAJInfo::TAJInfo(std::unique_ptr<TJSONValue> ajv)
    : Fjv(ajv ? std::move(ajv) : std::make_unique<TJSONValue>()),
      FStringOptions(std::make_unique<TAJStringOptions>()) {}

TAJInfo::~TAJInfo() {
  // A destructor must not throw, so any failure from logging is swallowed.
  try {
    wisp()->Send("AJINFO DESTROY!", rtl::xNormal);
  } catch (...) {
    // Freeing goes on whatever logging does.
  }
}

rtl::TClassLog* TAJInfo::wisp() const { return rtl::ClassLog(this); }

// ---- Annotations ----

void TAJInfo::AddProp(const std::string& afield, const std::string& aprop,
                      const std::string& avalue) {
  // Keys take the form of the annotation members, so prepare can write them back under their
  // original names. Example: AddProp("price","order","2") stores "$price-order" = "2".
  FProps["$" + afield + "-" + aprop] = avalue;
}

std::string TAJInfo::Prop(const std::string& afield, const std::string& aprop) const {
  auto it = FProps.find("$" + afield + "-" + aprop);
  return it == FProps.end() ? std::string() : it->second;
}

void TAJInfo::dtype(const std::string& afield, const std::string& avalue) {
  AddProp(afield, "dtype", avalue);
}

void TAJInfo::Order(const std::string& afield, std::int32_t avalue) {
  AddProp(afield, "order", rtl::IntToStr(avalue));
}

void TAJInfo::hl(const std::string& afield, std::int32_t alevel) {
  AddProp(afield, "hl", rtl::IntToStr(alevel));
}

void TAJInfo::hltop(const std::string& afield, std::int32_t apos) {
  hl1(afield);
  Order(afield, apos);
}

bool TAJInfo::isHL(const std::string& afield) const { return !Prop(afield, "hl").empty(); }

std::int32_t TAJInfo::getHL(const std::string& afield) const {
  if (afield.empty()) return -1;
  // A missing or non-integer value falls back to -1.
  return rtl::StrToIntDef(Prop(afield, "hl"), -1);
}

// ---- Writing annotations back ----

void TAJInfo::prepare() {
  try {
    if (Fjv->is_array()) DoArray(*Fjv, 1);
    else if (Fjv->is_object()) DoObject(*Fjv, 1);
  } catch (const std::exception& e) {
    wisp()->error("DoObject", rtl::Variant(std::string(e.what())), rtl::xError);
  }
  // Set even when the walk failed part of the way through.
  fprepared = true;
}

void TAJInfo::DoObject(TJSONValue& jo, int depth) {
  ajo::CheckDepth(depth);
  // Every recorded annotation goes into every visited object, as a string. Erasing first moves a
  // key that is already present to the end, since assigning to an ordered_json key that exists
  // keeps its old place.
  for (const auto& [key, value] : FProps) {
    jo.erase(key);
    jo[key] = value;
  }
  // Only arrays are entered from here; an object held directly as a member of an object is not
  // visited.
  for (auto it = jo.begin(); it != jo.end(); ++it)
    if (it.value().is_array()) DoArray(it.value(), depth + 1);
}

void TAJInfo::DoArray(TJSONValue& ja, int depth) {
  ajo::CheckDepth(depth);
  // Depth grows by one per level, so CheckDepth stops the walk at AJMaxDepth.
  for (TJSONValue& element : ja)
    if (element.is_object()) DoObject(element, depth + 1);
}

// ---- Rendering ----

std::string TAJInfo::jvString() const {
  static const std::string kCRLF = "\r\n";
  std::string text;
  try {
    // The formatter recurses; a document too deep for it is refused first.
    ajo::CheckNesting(*Fjv);
    // dump raises on invalid UTF-8; line feeds become CRLF before unescaping, and JSONUnescape
    // also writes CRLF for each \n escape.
    text = rtl::StringReplace(Fjv->dump(FStringOptions->indent(), ' ', false), "\n", kCRLF);
    if (FStringOptions->RemoveEsc()) text = JSONUnescape(text, kCRLF);
    return text;
  } catch (const std::exception& e) {
    wisp()->error("JVString", rtl::Variant(std::string(e.what())), rtl::xError);
    // text is empty if the failure happened at or before dump, or holds the dumped text if
    // unescaping failed.
    wisp()->Send("String", rtl::Variant(text), rtl::xNormal);
    return std::string();
  }
}

}  // namespace wisp
