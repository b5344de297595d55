#pragma once

// The JSON token writer: a forward-only emitter that checks every call
// against a stack of scopes, inserts separators, escapes names and strings,
// and keeps the dotted path of the object being written (root, root.Font,
// root.Items.Item3) for the object writer's include and exclude rules.
//
// The text collects in memory and reaches the target stream when the writer
// is done (Flush, or destruction).

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "rtl/Exception.h"
#include "rtl/FormatSettings.h"
#include "rtl/Object.h"
#include "rtl/Stream.h"
#include "xlib/xJson/lib/x.JSONScope.h"

namespace wisp {

// The text sink: collects text and copies it to the target stream, at the
// stream's position, when flushed or destroyed.
class XJSONStreamWriter {
 public:
  // AStream is not owned and must outlive the sink.
  explicit XJSONStreamWriter(rtl::TStream& AStream) : FStream(&AStream) {}
  // Delivers what has not been delivered; never raises.
  ~XJSONStreamWriter();
  XJSONStreamWriter(const XJSONStreamWriter&) = delete;
  XJSONStreamWriter& operator=(const XJSONStreamWriter&) = delete;

  void Write(std::string_view Value) {
    std::memcpy(Reserve(Value.size()), Value.data(), Value.size());
    FSize += Value.size();
  }
  void Write(char c) {
    *Reserve(1) = c;
    ++FSize;
  }
  // Room for `count` more characters: write them at the pointer returned,
  // then Commit the end of what was written.
  char* Reserve(size_t count) {
    if (count > FCapacity - FSize) Grow(count);
    return FBuffer.get() + FSize;
  }
  void Commit(const char* end) { FSize = static_cast<size_t>(end - FBuffer.get()); }
  // The text so far.
  std::string_view Text() const { return std::string_view(FBuffer.get(), FSize); }
  // Copies the text not yet delivered to the stream. Raises what the
  // stream raises.
  void Flush();

 private:
  void Grow(size_t count);

  rtl::TStream* FStream;
  std::unique_ptr<char[]> FBuffer;
  size_t FSize = 0;
  size_t FCapacity = 0;
  size_t FDelivered = 0;
};

class XJSONWriter : public rtl::TObject {
  RTL_CLASS(XJSONWriter, rtl::TObject)

 public:
  struct ECannotWriteName : rtl::Exception {
    ECannotWriteName() : Exception("Cannot write name in current Json scope") {}
  };
  struct EMultipleRootNotAllowed : rtl::Exception {
    EMultipleRootNotAllowed() : Exception(xjson::MultipleRootNotAllowedText) {}
  };
  struct EObjectOrArrayExpected : rtl::Exception {
    EObjectOrArrayExpected() : Exception(xjson::ObjectOrArrayExpectedText) {}
  };
  struct EInvalidNesting : rtl::Exception {
    EInvalidNesting() : Exception("Invalid nesting. Not all arrays/objects were properly closed.") {}
  };
  struct EMissingValue : rtl::Exception {
    EMissingValue() : Exception("Json value missing") {}
  };
  struct ETooManyDepthLevels : rtl::Exception {
    ETooManyDepthLevels() : Exception(xjson::TooManyDepthLevelsText) {}
  };
  struct EEmptyJson : rtl::Exception {
    EEmptyJson() : Exception("Json is still empty. Cannot perform operation.") {}
  };
  struct EEmptyName : rtl::Exception {
    EEmptyName() : Exception("Cannot write empty name") {}
  };

  // Writes onto AStream (not owned), which receives the text when the
  // writer is done. Doubles use the calling thread's number format settings
  // (rtl::CurrentFormatSettings) when they are written, or `settings` (which must outlive the
  // writer) when given.
  explicit XJSONWriter(rtl::TStream& AStream, const rtl::TFormatSettings* settings = nullptr);
  // Delivers the text if Flush has not; never raises, also while an
  // exception unwinds.
  ~XJSONWriter() override;

  // Every misuse raises before anything is written for the call.
  XJSONWriter& WriteBeginObject();
  XJSONWriter& WriteEndObject();
  XJSONWriter& WriteBeginArray();
  XJSONWriter& WriteEndArray();
  // Names the next value; emitted with it. An empty name is refused
  // (EEmptyName): the object writer never means one.
  XJSONWriter& WriteName(std::string_view Name);
  // As WriteName, the empty name included: for copying documents, where {"":0}
  // is as valid as any other.
  XJSONWriter& WriteAnyName(std::string_view Name);
  // Escaped and quoted.
  XJSONWriter& WriteString(std::string_view Value);
  // Quoted, not escaped: the caller answers for the text.
  XJSONWriter& WriteRawString(std::string_view Value);
  XJSONWriter& WriteBoolean(bool Value);
  XJSONWriter& WriteNull();
  // 15 significant digits, "E" notation outside 0.00001 to 15 integer
  // digits; NaN and infinities (which JSON cannot hold) as null.
  XJSONWriter& WriteDouble(double Value);
  XJSONWriter& WriteInteger(std::int64_t Value);
  // Checks that the document is complete; raises EInvalidNesting if not.
  void Close();
  // Delivers the text written so far to the stream now, raising what the
  // stream raises; what follows is delivered by the next Flush or on
  // destruction.
  void Flush() { FWriter.Flush(); }

  // Indentation unit in blanks; 0 is compact. Indented text breaks lines
  // with CR LF and has no break after the root value.
  std::int32_t IndentLength() const { return static_cast<std::int32_t>(FIndent.size()); }
  void SetIndentLength(std::int32_t Value);
  bool Log() const { return FLog; }
  void SetLog(bool Value) { FLog = Value; }
  // Path of the member named last: fFullName + "." + name.
  const std::string& CurrentFullName() const { return FCurrentFullName; }
  bool Closed() const { return FClosed; }
  // The text written so far (not yet or already delivered).
  std::string_view Text() const { return FWriter.Text(); }

  // Dotted path of the object currently open, for example root.Font.
  std::string fFullName;
  // Item name the object writer sets while writing the elements of a
  // generic object list (Items.Item3); empty otherwise.
  std::string fObjName;

 private:
  XJSONScope PeekScope() const;
  void ReplaceTop(XJSONScope s);
  void PushScope(XJSONScope s);
  void NewLine();
  void BeforeName();
  void BeforeValue(bool root);
  // Emits what goes before a value (a pending name, separators; `root`: an
  // object or array being opened) and returns where the value goes, with
  // room for `room` characters.
  char* BeforeValueText(size_t room, bool root);
  void WriteDeferredName();
  void WriteQuoted(std::string_view s);
  void OpenScope(XJSONScope s, char bracket);
  void CloseScope(XJSONScope emptyState, XJSONScope nonEmptyState, char bracket);
  void ChopFullName();

  XJSONStreamWriter FWriter;
  XJSONScopeStack FStack;
  std::string FIndent;
  std::string FSeparator = ":";
  bool FClosed = false;
  bool FLog = false;
  std::string FCurrentFullName;
  // The member name given to WriteName and not yet emitted, while
  // FNamePending: the tail of FCurrentFullName, which holds it anyway.
  std::string_view FDeferredName;
  bool FNamePending = false;
  const rtl::TFormatSettings* FSettings;
};

// Appends `s` (UTF-8) escaped the writer's way, one UTF-16 code unit at a
// time: quote, backslash, backspace, form feed, line feed, carriage return
// and tab as \u00XX, other units below 128 unchanged, every unit from 128 on
// as \u with four upper-case hex digits (a character beyond U+FFFF as its two
// surrogates). Malformed UTF-8 becomes \uFFFD.
void EscapeJSONText(std::string_view s, std::string& out);
// The same into a buffer with room for EscapedJSONTextBound(s.size())
// characters; returns the end of what was written.
inline constexpr size_t EscapedJSONTextBound(size_t length) { return 6 * length; }
char* EscapeJSONText(std::string_view s, char* out);

}  // namespace wisp
