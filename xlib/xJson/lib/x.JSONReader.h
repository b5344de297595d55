#pragma once

// The JSON token reader: a pull tokenizer. The caller asks what comes next
// (Peek, HasNext, IsNull) and consumes it with the matching Read call, or
// skips a whole value with SkipValue. The structure is checked with the same
// scope stack as the token writer's; the root value must be an object or an
// array. Keywords are read in any letter case, numbers are converted on
// demand, and the dotted path of the object being read (fFullName) is kept
// for the object reader's include and exclude rules.
//
// Text is UTF-8: bytes from 0x80 on pass through; \uXXXX escapes are decoded
// through UTF-16 (surrogate pairs joined, a lone surrogate becomes U+FFFD).
// The end of the input is decided by its size, so a NUL inside a string is
// kept.

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/Exception.h"
#include "rtl/Object.h"
#include "rtl/Stream.h"
#include "xlib/xJson/lib/x.JSONScope.h"

namespace wisp {

// The character source: a copy of the whole source stream, read from its
// start.
class XJSONStreamReader {
 public:
  struct EEndOfInputReached : rtl::Exception {
    EEndOfInputReached() : Exception("End of JSON input reached.") {}
  };

  // Copies all of AStream, whatever its position.
  explicit XJSONStreamReader(rtl::TStream& AStream) : FReadStream(AStream.ReadAll()) {}

  // The character at the position, advancing past it; 0 at the end (which
  // Eof tells apart from a NUL in the input).
  char ReadChar() { return FPos < FReadStream.size() ? FReadStream[FPos++] : '\0'; }
  // Like ReadChar, without advancing.
  char PeekChar() const { return FPos < FReadStream.size() ? FReadStream[FPos] : '\0'; }
  // ReadChar, raising EEndOfInputReached at the end.
  char NextChar() {
    if (Eof()) throw EEndOfInputReached();
    return FReadStream[FPos++];
  }
  void Backup() {
    if (FPos > 0) --FPos;
  }
  void MoveNext(size_t Count) { FPos = std::min(FPos + Count, FReadStream.size()); }
  bool Eof() const { return FPos >= FReadStream.size(); }
  // Byte offset of the next character.
  size_t Position() const { return FPos; }

 private:
  friend class XJSONReader;
  std::string FReadStream;
  size_t FPos = 0;
};

// What Peek reports.
enum XJSONToken : std::uint8_t {
  jstoBeginObject,
  jstoEndObject,
  jstoBeginArray,
  jstoEndArray,
  jstoName,
  jstoBoolean,
  jstoNull,
  jstoText,
  jstoNumber,
  jstoEOF,
};

class XJSONReader : public rtl::TObject {
  RTL_CLASS(XJSONReader, rtl::TObject)

 public:
  // The token looked at and not yet consumed; its number is part of
  // EInvalidStateException's message.
  enum XJSONState : std::uint8_t {
    jstNone,
    jstBeginObject,
    jstEndObject,
    jstBeginArray,
    jstEndArray,
    jstTrue,
    jstFalse,
    jstNull,
    jstDoubleQuoted,
    jstBuffered,
    jstDoubleQuotedName,
    jstInt64,
    jstNumber,
    jstEOF,
  };

  // A Read call found another token than the one it consumes. The token
  // stays pending: the right call or SkipValue can still take it.
  struct EInvalidStateException : rtl::Exception {
    explicit EInvalidStateException(XJSONState expected)
        : Exception("Invalid Json parser state. Expected state: %d ", static_cast<int>(expected)) {}
  };
  struct EUnterminatedArray : rtl::Exception {
    EUnterminatedArray() : Exception("Unterminated array") {}
  };
  struct EUnterminatedObject : rtl::Exception {
    EUnterminatedObject() : Exception("Unterminated object") {}
  };
  struct ENameExpected : rtl::Exception {
    ENameExpected() : Exception("Name expected") {}
  };
  struct EColonExpected : rtl::Exception {
    EColonExpected() : Exception("Colon expected") {}
  };
  struct EMultipleRootNotAllowed : rtl::Exception {
    EMultipleRootNotAllowed() : Exception(xjson::MultipleRootNotAllowedText) {}
  };
  struct EExpectedValue : rtl::Exception {
    EExpectedValue() : Exception("Value expected but invalid character found") {}
  };
  struct EObjectOrArrayExpected : rtl::Exception {
    EObjectOrArrayExpected() : Exception(xjson::ObjectOrArrayExpectedText) {}
  };
  struct ETooManyDepthLevels : rtl::Exception {
    ETooManyDepthLevels() : Exception(xjson::TooManyDepthLevelsText) {}
  };

  // Copies the whole of AStream at once; the stream is not used afterwards.
  explicit XJSONReader(rtl::TStream& AStream);

  // The next token, not consumed.
  XJSONToken Peek();
  // False before the end of an object or array; true otherwise (also at the
  // end of the input).
  bool HasNext();
  bool IsNull();
  bool Eof();
  // The next token is a number that fits a 64-bit integer.
  bool IsInt64();

  // Each Read call takes the pending token (peeking first if there is none)
  // and raises EInvalidStateException when it is not the one it consumes.
  void ReadBeginObject();
  void ReadEndObject();
  void ReadBeginArray();
  void ReadEndArray();
  // The member name as written, escapes untouched. It is kept in
  // fDeferredName, which the reference returned is.
  const std::string& ReadName();
  // The pending member name without consuming it.
  std::string PeekName();
  // A string unescaped, or a number's text (12, 1.5e3).
  std::string ReadString();
  bool ReadBoolean();
  void ReadNull();
  // Numbers, and quoted text converted with the calling thread's number
  // format settings (raising rtl::EConvertError on bad text).
  double ReadDouble();
  // Integers; other numbers and quoted text only when they hold a whole
  // value in range (else EInvalidStateException with 11).
  std::int64_t ReadInt64();
  std::int32_t ReadInteger();
  // Consumes the next value however deeply nested; with a member name
  // pending, only the name.
  void SkipValue();
  // `s` without its last dotted segment (root.A.B -> root.A; root.A -> root).
  std::string ChopName(const std::string& s);

  // Byte offset of the next unread character of the input.
  size_t Position() const { return FReader.Position(); }
  // Entries on the scope stack: 1 at the document level, one more per open
  // array or object.
  std::int32_t Depth() const { return FStack.FStackSize; }

  // Dotted path of the object currently open, starting with "root".
  std::string fFullName;
  // The member name read last; cleared when an object ends.
  std::string fDeferredName;
  // Item name the object reader sets while reading the elements of a
  // generic object list; empty otherwise.
  std::string fObjName;

 private:
  XJSONState PendingState() {
    if (FPeeked == jstNone) FPeeked = DoPeek();
    return FPeeked;
  }
  XJSONState DoPeek();
  XJSONState PeekValue(bool emptyArray);
  XJSONState PeekKeyword(char c);
  XJSONState PeekNumber();
  int NextNonWhitespace();
  std::string_view ReadQuotedRaw();
  void PushScope(XJSONScope s);
  void Expect(XJSONState expected);
  // The pending number's text as a double; the number grammar allows "."
  // only, so no format settings are involved.
  double NumberValue() const;
  // The pending token as a whole 64-bit number, not consumed; quoted text
  // is converted strictly (it becomes jstBuffered, and stays pending when the
  // conversion raises). EInvalidStateException (11) when it is none.
  std::int64_t PendingInt64();

  XJSONStreamReader FReader;
  XJSONScopeStack FStack;
  XJSONState FPeeked = jstNone;
  std::int64_t FPeekedInt64 = 0;
  // Text of a pending jstNumber, inside the input copy.
  std::string_view FPeekedNumber;
  // The pending jstNumber is integer text beyond the 64-bit range.
  bool FPeekedNumberIsInteger = false;
  // Its value, when the scan could already tell it exactly.
  bool FPeekedDoubleReady = false;
  double FPeekedDouble = 0;
  std::string FPeekedString;
};

// Resolves the escapes of JSON text: \" \/ \\ \b \f \n \r \t and \uXXXX
// (UTF-16, surrogate pairs joined, a lone surrogate as U+FFFD). A backslash
// at the end raises rtl::EConvertError "Unexpected end of string"; another
// character after a backslash or a bad \u code raises "Invalid code at
// position N" (N: 1-based byte offset of the backslash).
std::string UnescapeJSONText(std::string_view s);
void UnescapeJSONText(std::string_view s, std::string& out);

}  // namespace wisp
