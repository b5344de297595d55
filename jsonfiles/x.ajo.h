#pragma once

// Annotated JSON: documents whose objects carry annotation members named
// "$field-kind" that describe the member "field" of the same object. Parsing
// removes them, applies the kinds "dtype" (a named value conversion) and
// "order" (a member position), and records every annotation in the
// document's info object, which can write them back, answer them and render
// the document as readable text.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "rtl/Exception.h"
#include "rtl/Object.h"

namespace rtl {
class TClassLog;
}

namespace wisp {

using TJSONValue = nlohmann::ordered_json;
// One member of a JSON object: its name and value.
using TJSONPair = std::pair<std::string, TJSONValue>;

// Failures of annotated JSON processing: bad escapes, documents nested too
// deeply, unusable ArraytoList input.
class EAJOError : public rtl::Exception {
 public:
  using Exception::Exception;
};

// Nesting of arrays and objects beyond this fails instead of recursing on.
inline constexpr int AJMaxDepth = 255;

// How TAJInfo::jvString renders its document.
class TAJStringOptions : public rtl::TObject {
  RTL_CLASS(TAJStringOptions, rtl::TObject)
 public:
  TAJStringOptions() = default;

  // Decode escape sequences in the rendered text.
  bool RemoveEsc() const { return fRemoveEsc; }
  void SetRemoveEsc(bool v) { fRemoveEsc = v; }
  // Blanks per indentation level.
  std::int32_t indent() const { return Findent; }
  void Setindent(std::int32_t v) { Findent = v; }

 private:
  bool fRemoveEsc = true;
  std::int32_t Findent = 2;
};

// The annotations of one document; owns the document (a null one when given
// none).
class TAJInfo : public rtl::TObject {
  RTL_CLASS(TAJInfo, rtl::TObject)
 public:
  explicit TAJInfo(std::unique_ptr<TJSONValue> ajv);
  ~TAJInfo() override;

  rtl::TClassLog* wisp() const;

  TJSONValue* jv() const { return Fjv.get(); }
  // Annotation key ("$field-kind") to annotation value.
  const std::map<std::string, std::string>& Props() const { return FProps; }
  bool prepared() const { return fprepared; }
  TAJStringOptions* StringOptions() const { return FStringOptions.get(); }

  void AddProp(const std::string& afield, const std::string& aprop, const std::string& avalue);
  // The value of that annotation, or empty text.
  std::string Prop(const std::string& afield, const std::string& aprop) const;
  void dtype(const std::string& afield, const std::string& avalue);
  void Order(const std::string& afield, std::int32_t avalue);
  void hl(const std::string& afield, std::int32_t alevel);
  void hl1(const std::string& afield) { hl(afield, 1); }
  void hl2(const std::string& afield) { hl(afield, 2); }
  void hl3(const std::string& afield) { hl(afield, 3); }
  // Highlighted at level 1 and placed at apos.
  void hltop(const std::string& afield, std::int32_t apos);
  bool isHL(const std::string& afield) const;
  // The hl level; -1 for an empty field, no hl annotation or a non-integer one.
  std::int32_t getHL(const std::string& afield) const;

  // Writes the recorded annotations into the document as string members:
  // into an object document and into the objects of its arrays, or into the
  // objects of an array document. Failures are logged, never raised.
  void prepare();
  // The document as indented text, escapes decoded when RemoveEsc is set;
  // empty text (and a logged error) on a failure.
  std::string jvString() const;
  // Source with its escape sequences decoded, "\n" becoming CRLF. A quoted
  // source keeps its quotes. Raises EAJOError "Invalid escape at
  // position %d" (1-based, counted in UTF-16 code units) and EConvertError
  // for a "\u" without four hexadecimal digits.
  static std::string JSONUnescape(const std::string& Source, const std::string& CRLF);

 private:
  void DoObject(TJSONValue& jo, int depth);
  void DoArray(TJSONValue& ja, int depth);

  std::unique_ptr<TJSONValue> Fjv;
  std::map<std::string, std::string> FProps;
  bool fprepared = false;
  std::unique_ptr<TAJStringOptions> FStringOptions;
};

// A named value conversion, applied by "dtype" annotations. Derived
// converters set their name in init; make them with rtl::Create so that init
// runs. A converter is registered while it lives: destroying it takes it out
// of the registry.
class tAJC : public rtl::TObject {
  RTL_CLASS(tAJC, rtl::TObject)
 public:
  tAJC() = default;
  ~tAJC() override;

  void AfterConstruction() override { init(); }
  virtual void init() {}
  // The value that replaces jv; the base converter keeps it.
  virtual TJSONValue Convert(const TJSONValue& jv) { return jv; }

  rtl::TClassLog* wisp() const;

  const std::string& name() const { return Fname; }
  // Also registers the converter under that name.
  void Setname(const std::string& value);

 private:
  std::string Fname;
};

// Converters by exact name; a later registration replaces an earlier one.
// Does not own the converters.
class TAJCRegistry {
 public:
  void Add(const std::string& aname, tAJC* aconverter);
  tAJC* Find(const std::string& aname) const;
  // Drops every registration of the converter.
  void Remove(const tAJC* aconverter);

 private:
  std::map<std::string, tAJC*> items_;
};

// Processes annotated documents and keeps one info object per document.
class tAJO : public rtl::TObject {
  RTL_CLASS(tAJO, rtl::TObject)
 public:
  tAJO();
  ~tAJO() override;

  rtl::TClassLog* wisp() const;

  const std::map<const TJSONValue*, std::unique_ptr<TAJInfo>>& infoList() const {
    return FinfoList;
  }

  // Hands the document jv (left null) to its new info object and processes it
  // in place. With noinfo the annotations of the top-level object are not
  // recorded. Failures (a non-integer order, a position past the end, too
  // deep a nesting) are raised; the partly processed document then stays
  // with its info object (see joInfo(const TJSONValue*) and Release).
  TAJInfo* parse(std::unique_ptr<TJSONValue>& jv, bool noinfo = false);

  // Makes the info object of the document jv, which takes it over (jv is
  // left null). Null for a null jv.
  TAJInfo* joInfo(std::unique_ptr<TJSONValue>& jv);
  // The info object of a document this processor keeps, or null.
  TAJInfo* joInfo(const TJSONValue* jv) const;
  // Parses aJson into a new document and makes its info object; a failure
  // is logged ("joinfo") and gives null.
  TAJInfo* joInfo(const std::string& aJson);
  // Frees the info object of jv and with it the document.
  void Release(const TJSONValue* jv);

  tAJC* GetAJC(const std::string& s) const;
  // The annotation kind of s, the text after its first "-"; empty when s is
  // not an annotation key.
  std::string isProp(const std::string& s) const;
  // The field of the annotation key s, between "$" and the first "-"; empty
  // when s is not an annotation key.
  std::string propField(const std::string& s) const;

  // Process ajo (aja), an object (array) of the document Origjv, which
  // gets its info object first if it has none (joInfo): the info object
  // owns its document, so Origjv's content moves into a new one and Origjv
  // is left null. Values inside it stay where they are; ajo (aja) being
  // Origjv itself, the info object's document is processed. Returns the
  // info object.
  TAJInfo* ProcessObject(TJSONValue& Origjv, TJSONValue& ajo, bool noinfo);
  TAJInfo* ProcessArray(TJSONValue& Origjv, TJSONValue& aja);
  void ProcessAJC(TJSONValue& Origjv, TJSONValue& ajo, const TJSONPair& apair);
  void ProcessOrder(TJSONValue& Origjv, TJSONValue& ajo, const TJSONPair& apair);

  // A new object keyed by the namefield member of each object of the JSON
  // array text j, each member marked hl 1 at order 0. A failure is logged
  // ("ArraytoList") and gives null.
  TAJInfo* ArraytoList(const std::string& j, const std::string& namefield);

 private:
  void ProcessObjectAt(TJSONValue& Origjv, TJSONValue& ajo, bool noinfo, int depth);
  void ProcessArrayAt(TJSONValue& Origjv, TJSONValue& aja, int depth);
  TAJInfo& InfoOf(const TJSONValue& Origjv);
  // The info object of Origjv, made (taking Origjv's content) when it has
  // none.
  TAJInfo& Keep(TJSONValue& Origjv);

  std::map<const TJSONValue*, std::unique_ptr<TAJInfo>> FinfoList;
};

// The shared processor and converter registry, made by the module start-up;
// they live for the process.
extern tAJO* AJO;
extern TAJCRegistry* AJCRegistry;
void InitAJOModule();

}  // namespace wisp
