/*
 * Implements the file helpers and the TJSerial methods other than the download. Stringtofile and
 * Filetostring move whole texts between strings and files and report through numeric codes instead
 * of exceptions. Every save or load builds a fresh serializer with MakeSerializer, from the call's
 * options or else from soLevel and so. Saves pass through SaveText to Stringtofile, and loads read
 * through Filetostring before parsing. InitJSerialModule must run before JSerial is used.
 */
#include "jsonfiles/libXJson.h"

#include <curl/curl.h>

#include <filesystem>
#include <system_error>

#include "rtl/Files.h"
#include "rtl/LogServices.h"

namespace wisp {

RTL_DESCRIBE(TJSerial, "libXJson") {}

TJSerial* JSerial = nullptr;

// Function-local statics are initialised once even when several threads call at the same time, so
// curl_global_init runs a single time; its result is not checked.
void InitJSerialModule() {
  // Once, before any thread can start a download.
  static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)curlReady;
  // The shared instance lives until static destruction, and JSerial points at it from then on.
  static TJSerial shared;
  JSerial = &shared;
}

// ---- Files ----

int Stringtofile(const std::string& text, const std::string& fn) {
  try {
    const std::string dir = rtl::ExtractFileDir(fn);
    // An empty folder part means a bare file name, written relative to the current folder;
    // ForceDirectories is called only when the folder is missing.
    if (!dir.empty() && !rtl::DirectoryExists(dir) && !rtl::ForceDirectories(dir))
      throw rtl::EFileError("Cannot create folder " + dir);
    rtl::WriteAllText(fn, text);
    return 0;
  } catch (const std::exception& e) {
    // With no master logger, the failure shows only in the return value 1.
    if (rtl::TClassLog* master = rtl::MasterLog())
      master->error("Stringtofile", rtl::Variant(std::string(e.what())), rtl::xError);
    return 1;
  }
}

namespace {

// fn names a place where a file could be but none is: its folder exists (a
// folder in the file's own place counts as no file). Not so for an empty or
// invalid name, one too long, or a folder part that is missing or a file.
bool NoFileThere(const std::string& fn) {
  // A name holding an embedded NUL cannot name any file, so Filetostring reports 2 for it.
  if (fn.empty() || fn.find('\0') != std::string::npos) return false;
  std::error_code ec;
  // The error_code overload reports failures (such as a name that is too long) in ec instead of
  // throwing.
  const auto status = std::filesystem::status(fn, ec);
  // Example: for "cfg/a.json" with "cfg" present this gives true, so Filetostring returns -1; with
  // "cfg" missing it gives false and 2.
  if (status.type() == std::filesystem::file_type::not_found) {
    const std::string dir = rtl::ExtractFileDir(fn);
    return dir.empty() || rtl::DirectoryExists(dir);
  }
  // Reached when something exists at fn that FileExists rejected, such as a folder, which gives
  // true; when status itself failed, ec is set and this gives false.
  return !ec;
}

}  // namespace

int Filetostring(std::string& text, const std::string& fn) {
  try {
    if (!rtl::FileExists(fn)) return NoFileThere(fn) ? -1 : 2;
    text = rtl::ReadAllText(fn);
    return 0;
  } catch (const std::exception&) {
    return 2;
  }
}

// String literals are copied whole, escapes included, and everything else loses its white space.
// Example: { "a b" : 1 } becomes {"a b":1}. After an unclosed quote, that quote and every later
// character are kept only if they are not white space, so "ab c becomes "abc.
std::string RemoveJsonWhiteSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool literals = true;  // false once a quote is found that no quote closes
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"' && literals) {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      if (j < text.size()) {
        out.append(text.substr(i, j + 1 - i));
        i = j + 1;
        continue;
      }
      literals = false;
    }
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') out += c;
    ++i;
  }
  return out;
}

// ---- TJSerial ----

TJSerial::TJSerial() = default;

std::unique_ptr<TJsonSerializer> TJSerial::MakeSerializer(tSerializeroptions* aSerialOptions) const {
  // With call options, LevelPublic chooses public or published properties; with none, soLevel
  // applies, and so supplies the options if it is set.
  const TSerializeLevel level =
      aSerialOptions ? (aSerialOptions->LevelPublic() ? slPublicProperty : slPublishedProperty) : soLevel;
  auto s = std::make_unique<TJsonSerializer>(level, true);
  if (aSerialOptions) s->SetO(aSerialOptions);
  else if (so) s->SetO(so);
  return s;
}

bool TJSerial::SaveText(const rtl::TObject* aobject, const std::string& fn, bool indent, std::string* aJS,
                        tSerializeroptions* aSerialOptions) {
  // A null object returns false before anything is serialised, so fn is not touched.
  if (!aobject) return false;
  const std::string text = MakeSerializer(aSerialOptions)->ObjectToJsonString(aobject, indent);
  // aJS receives the text before the write, so it is filled even when writing fails.
  if (aJS) *aJS = text;
  return Stringtofile(text, fn) == 0;
}

bool TJSerial::SaveObject(const rtl::TObject* aobject, const std::string& fn, tSerializeroptions* aSerialOptions) {
  return SaveText(aobject, fn, false, nullptr, aSerialOptions);
}

bool TJSerial::SaveObjectGetJS(const rtl::TObject* aobject, const std::string& fn, std::string& aJS,
                               tSerializeroptions* aSerialOptions) {
  return SaveText(aobject, fn, true, &aJS, aSerialOptions);
}

std::string TJSerial::Loadobject(rtl::TObject* aobject, const std::string& fn, tSerializeroptions* aSerialOptions) {
  std::string text;
  std::string stripped;
  // stripped serves both as the emptiness test and as the return value: a file of white space only
  // is logged and treated like a missing one.
  if (Filetostring(text, fn) == 0) stripped = RemoveJsonWhiteSpace(text);
  if (stripped.empty()) {
    rtl::ClassLog(this)->error("Could not load", rtl::Variant(fn), rtl::xError);
    return std::string();
  }
  // The text is parsed as it is: white space can separate tokens.
  MakeSerializer(aSerialOptions)->JsonToObject(aobject, text);
  return stripped;
}

std::string TJSerial::LoadobjectJS(rtl::TObject* aobject, const std::string& J, tSerializeroptions* aSerialOptions) {
  if (J.empty()) return std::string();
  MakeSerializer(aSerialOptions)->JsonToObject(aobject, J);
  return RemoveJsonWhiteSpace(J);
}

std::string TJSerial::LoadJSFile(const std::string& fn) {
  std::string text;
  // Both the missing-file code -1 and the unreadable code 2 give empty text.
  if (Filetostring(text, fn) != 0) return std::string();
  return RemoveJsonWhiteSpace(text);
}

std::string TJSerial::GetJS(const rtl::TObject* aobject, tSerializeroptions* aSerialOptions) {
  return MakeSerializer(aSerialOptions)->ObjectToJson(aobject, true);
}

std::string TJSerial::GetJSRaw(const rtl::TObject* aobject, tSerializeroptions* aSerialOptions) {
  return MakeSerializer(aSerialOptions)->ObjectToJsonString(aobject, false);
}

std::unique_ptr<tSerializeroptions> TJSerial::makeso(rtl::TObject* aobject) const {
  auto o = std::make_unique<tSerializeroptions>();
  o->SetaObject(aobject);
  return o;
}

// Every double quote goes, escaped ones too: "a\"b" becomes a\b.
std::string TJSerial::Clean(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '"') out += c;
  return out;
}

}  // namespace wisp
