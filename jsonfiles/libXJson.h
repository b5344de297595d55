#pragma once

// Objects kept in JSON files through the RTTI serializer: save an object as
// a JSON text file, fill an object from such a file or from JSON text, give
// an object's JSON text, and download a file over HTTP. Every call makes its
// own serializer and releases it before returning.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "rtl/Object.h"
#include "serializer/json.serializer.h"
#include "serializer/json.serializeroptions.h"

namespace wisp {

// Writes text to fn as UTF-8 without a byte-order mark, creating the missing
// folders; the file is replaced only once the new text is complete. 0 when
// written; otherwise 1, and the master logger logs "Stringtofile" with the reason.
int Stringtofile(const std::string& text, const std::string& fn);
// The whole file (decoded by its byte-order mark, UTF-8 without one) in
// text: 0 when read; -1 when there is no such file in an existing folder;
// 2 when it could not be read, the name being empty, invalid or too long or
// its folder missing. Text changes only with 0.
int Filetostring(std::string& text, const std::string& fn);
// The text with every run of white space outside string literals removed.
std::string RemoveJsonWhiteSpace(std::string_view text);

// What a download may take.
struct TDownloadLimits {
  long ConnectTimeoutMs = 10'000;
  long TotalTimeoutMs = 300'000;
  // Slower than LowSpeedBytes per second for LowSpeedSeconds aborts.
  long LowSpeedBytes = 16;
  long LowSpeedSeconds = 30;
  long MaxRedirects = 5;
  // The largest body kept in memory.
  std::size_t MaxBodyBytes = 64u << 20;
};

class TJSerial : public rtl::TObject {
  RTL_CLASS(TJSerial, rtl::TObject)

 public:
  TJSerial();

  // The compact plain text of aobject written to fn; false (file untouched)
  // for no object or when writing failed.
  bool SaveObject(const rtl::TObject* aobject, const std::string& fn,
                  tSerializeroptions* aSerialOptions = nullptr);
  // The same with the indented plain text, also handed back in aJS.
  bool SaveObjectGetJS(const rtl::TObject* aobject, const std::string& fn, std::string& aJS,
                       tSerializeroptions* aSerialOptions = nullptr);
  // Fills aobject from the file fn and returns the file's text without white
  // space outside strings; empty (object untouched, "Could not load" logged)
  // when the file is missing, unreadable or empty. Serializer errors reach
  // the caller.
  std::string Loadobject(rtl::TObject* aobject, const std::string& fn,
                         tSerializeroptions* aSerialOptions = nullptr);
  // Fills aobject from J and returns J without white space outside strings;
  // empty J does nothing.
  std::string LoadobjectJS(rtl::TObject* aobject, const std::string& J,
                           tSerializeroptions* aSerialOptions = nullptr);
  // The file's text without white space outside strings; empty when missing
  // or unreadable.
  std::string LoadJSFile(const std::string& fn);
  // The indented escaped text; the options in use get the compact one in JS.
  std::string GetJS(const rtl::TObject* aobject, tSerializeroptions* aSerialOptions = nullptr);
  // The compact plain text.
  std::string GetJSRaw(const rtl::TObject* aobject, tSerializeroptions* aSerialOptions = nullptr);
  // GETs aURL (http and https only) and stores the body in afn when the
  // answer is 200; afn is replaced only by a complete body. Never raises.
  bool downloadfile(const std::string& aURL, const std::string& afn);
  // New default options aimed at aobject; the caller owns them.
  std::unique_ptr<tSerializeroptions> makeso(rtl::TObject* aobject) const;
  // s without its double quotes.
  static std::string Clean(const std::string& s);

  TSerializeLevel soLevel = slPublishedProperty;  // without options of the call
  tSerializeroptions* so = nullptr;               // not owned
  TDownloadLimits DownloadLimits;

 private:
  // The serializer of one call: level and options from the call's options,
  // else from soLevel and so.
  std::unique_ptr<TJsonSerializer> MakeSerializer(tSerializeroptions* aSerialOptions) const;
  bool SaveText(const rtl::TObject* aobject, const std::string& fn, bool indent, std::string* aJS,
                tSerializeroptions* aSerialOptions);
};

// The shared instance, created at module start-up.
extern TJSerial* JSerial;

// Module start-up of libXJson: the HTTP client library and JSerial.
void InitJSerialModule();

}  // namespace wisp
