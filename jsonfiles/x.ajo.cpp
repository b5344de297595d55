// The annotated JSON processor: parsing passes, info objects per document,
// keyed objects from arrays; the module's shared objects.

#include <vector>

#include "jsonfiles/x.ajo.Depth.h"
#include "jsonfiles/x.ajo.h"
#include "rtl/Classes.h"
#include "rtl/Convert.h"
#include "rtl/LogServices.h"
#include "rtl/Text.h"

namespace wisp {

tAJO* AJO = nullptr;
TAJCRegistry* AJCRegistry = nullptr;

namespace {

bool IsAnnotationKey(const std::string& s) {
  return !s.empty() && s[0] == '$' && s.find('-') != std::string::npos;
}

// An annotation's value as text: strings without their quotes.
std::string ValueText(const TJSONValue& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// The scalar annotation members of ajo, copied: the passes that move or
// remove members walk this and never the member list they change.
std::vector<TJSONPair> ScalarAnnotations(const TJSONValue& ajo) {
  std::vector<TJSONPair> result;
  for (auto it = ajo.begin(); it != ajo.end(); ++it)
    if (!it.value().is_structured() && IsAnnotationKey(it.key()))
      result.emplace_back(it.key(), it.value());
  return result;
}

}  // namespace

RTL_DESCRIBE(tAJO, "x.ajo") {}

tAJO::tAJO() = default;
tAJO::~tAJO() = default;

rtl::TClassLog* tAJO::wisp() const { return rtl::ClassLog(this); }

// ---- Info objects ----

TAJInfo* tAJO::joInfo(std::unique_ptr<TJSONValue>& jv) {
  if (!jv) return nullptr;
  const TJSONValue* key = jv.get();
  auto info = std::make_unique<TAJInfo>(std::move(jv));
  TAJInfo* result = info.get();
  FinfoList[key] = std::move(info);
  return result;
}

TAJInfo* tAJO::joInfo(const TJSONValue* jv) const {
  auto it = FinfoList.find(jv);
  return it == FinfoList.end() ? nullptr : it->second.get();
}

TAJInfo* tAJO::joInfo(const std::string& aJson) {
  try {
    auto doc = std::make_unique<TJSONValue>(TJSONValue::parse(aJson));
    return joInfo(doc);
  } catch (const std::exception& e) {
    wisp()->error("joinfo", rtl::Variant(std::string(e.what())), rtl::xError);
    return nullptr;
  }
}

void tAJO::Release(const TJSONValue* jv) { FinfoList.erase(jv); }

TAJInfo& tAJO::InfoOf(const TJSONValue& Origjv) {
  TAJInfo* info = joInfo(&Origjv);
  if (!info) throw EAJOError("The document has no info object");
  return *info;
}

// ---- Annotation keys ----

tAJC* tAJO::GetAJC(const std::string& s) const {
  return AJCRegistry ? AJCRegistry->Find(s) : nullptr;
}

std::string tAJO::isProp(const std::string& s) const {
  return IsAnnotationKey(s) ? s.substr(s.find('-') + 1) : std::string();
}

std::string tAJO::propField(const std::string& s) const {
  // Only up to the first "-": a field such as "highlight" survives the kind
  // "hl" that it contains.
  return IsAnnotationKey(s) ? s.substr(1, s.find('-') - 1) : std::string();
}

// ---- Parsing ----

TAJInfo* tAJO::parse(std::unique_ptr<TJSONValue>& jv, bool noinfo) {
  TAJInfo* info = joInfo(jv);
  if (!info) return nullptr;
  TJSONValue& doc = *info->jv();
  if (doc.is_array()) ProcessArrayAt(doc, doc, 1);
  else if (doc.is_object()) ProcessObjectAt(doc, doc, noinfo, 1);
  return info;
}

TAJInfo& tAJO::Keep(TJSONValue& Origjv) {
  if (TAJInfo* info = joInfo(&Origjv)) return *info;
  // Moving the root moves no value inside it: references into the document
  // stay good.
  auto doc = std::make_unique<TJSONValue>(std::move(Origjv));
  Origjv = nullptr;
  return *joInfo(doc);
}

TAJInfo* tAJO::ProcessObject(TJSONValue& Origjv, TJSONValue& ajo, bool noinfo) {
  const bool whole = &ajo == &Origjv;
  TAJInfo& info = Keep(Origjv);
  TJSONValue& doc = *info.jv();
  ProcessObjectAt(doc, whole ? doc : ajo, noinfo, 1);
  return &info;
}

TAJInfo* tAJO::ProcessArray(TJSONValue& Origjv, TJSONValue& aja) {
  const bool whole = &aja == &Origjv;
  TAJInfo& info = Keep(Origjv);
  TJSONValue& doc = *info.jv();
  ProcessArrayAt(doc, whole ? doc : aja, 1);
  return &info;
}

void tAJO::ProcessArrayAt(TJSONValue& Origjv, TJSONValue& aja, int depth) {
  ajo::CheckDepth(depth);
  if (!aja.is_array()) return;
  for (TJSONValue& element : aja)
    if (element.is_object()) ProcessObjectAt(Origjv, element, false, depth + 1);
}

void tAJO::ProcessObjectAt(TJSONValue& Origjv, TJSONValue& ajo, bool noinfo, int depth) {
  ajo::CheckDepth(depth);
  if (!ajo.is_object()) return;

  // 1. Nested arrays and objects; they change inside, never this member list.
  for (auto it = ajo.begin(); it != ajo.end(); ++it) {
    if (it.value().is_array()) ProcessArrayAt(Origjv, it.value(), depth + 1);
    else if (it.value().is_object()) ProcessObjectAt(Origjv, it.value(), false, depth + 1);
  }

  // 2. Record the annotations and apply the conversions. The member order
  // this snapshot keeps is also the order of pass 3.
  const std::vector<TJSONPair> annotations = ScalarAnnotations(ajo);
  for (const TJSONPair& pair : annotations) {
    const std::string kind = isProp(pair.first);
    if (!noinfo) InfoOf(Origjv).AddProp(propField(pair.first), kind, ValueText(pair.second));
    if (kind == "dtype") ProcessAJC(Origjv, ajo, pair);
  }

  // 3. Positions.
  for (const TJSONPair& pair : annotations)
    if (isProp(pair.first) == "order") ProcessOrder(Origjv, ajo, pair);

  // 4. The annotation members go, whatever their values.
  TJSONValue kept = TJSONValue::object();
  for (auto it = ajo.begin(); it != ajo.end(); ++it)
    if (!IsAnnotationKey(it.key())) kept.emplace(it.key(), std::move(it.value()));
  ajo = std::move(kept);
}

void tAJO::ProcessAJC(TJSONValue& /*Origjv*/, TJSONValue& ajo, const TJSONPair& apair) {
  tAJC* converter = GetAJC(ValueText(apair.second));
  if (!converter || !ajo.is_object()) return;
  const std::string field = propField(apair.first);
  for (auto it = ajo.begin(); it != ajo.end(); ++it) {
    if (rtl::SameText(it.key(), field)) {
      TJSONValue converted = converter->Convert(it.value());
      it.value() = std::move(converted);
      return;
    }
  }
}

void tAJO::ProcessOrder(TJSONValue& /*Origjv*/, TJSONValue& ajo, const TJSONPair& apair) {
  const int position = rtl::StrToInt(ValueText(apair.second));
  const std::string field = propField(apair.first);
  if (!ajo.is_object() || !ajo.contains(field)) return;
  // Taken out, the member may go back anywhere from the front to the end.
  rtl::CheckListIndex(position, static_cast<int>(ajo.size()));

  TJSONValue moved = std::move(ajo[field]);
  TJSONValue rebuilt = TJSONValue::object();
  int index = 0;
  for (auto it = ajo.begin(); it != ajo.end(); ++it) {
    if (it.key() == field) continue;
    if (index++ == position) rebuilt.emplace(field, std::move(moved));
    rebuilt.emplace(it.key(), std::move(it.value()));
  }
  if (index == position) rebuilt.emplace(field, std::move(moved));
  ajo = std::move(rebuilt);
}

// ---- Keyed objects ----

TAJInfo* tAJO::ArraytoList(const std::string& j, const std::string& namefield) {
  try {
    TJSONValue elements = TJSONValue::parse(j);
    if (!elements.is_array()) throw EAJOError("ArraytoList needs a JSON array of objects");
    auto doc = std::make_unique<TJSONValue>(TJSONValue::object());
    std::vector<std::string> names;
    for (TJSONValue& element : elements) {
      if (!element.is_object()) throw EAJOError("ArraytoList needs a JSON array of objects");
      auto it = element.find(namefield);
      if (it == element.end()) throw EAJOError("An element has no member \"%s\"", namefield);
      std::string name = ValueText(*it);
      element.erase(it);
      (*doc)[name] = std::move(element);
      names.push_back(std::move(name));
    }
    // The info object is made once the document is whole, so a failure
    // leaves nothing behind.
    TAJInfo* info = joInfo(doc);
    for (const std::string& name : names) info->hltop(name, 0);
    return info;
  } catch (const std::exception& e) {
    wisp()->error("ArraytoList", rtl::Variant(std::string(e.what())), rtl::xError);
    return nullptr;
  }
}

// ---- Module ----

void InitAJOModule() {
  // Never freed: like the other module objects they outlive static destructors.
  static TAJCRegistry* registry = new TAJCRegistry;
  static tAJO* processor = new tAJO;
  AJCRegistry = registry;
  AJO = processor;
}

}  // namespace wisp
