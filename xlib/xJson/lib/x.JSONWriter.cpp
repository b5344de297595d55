#include "xlib/xJson/lib/x.JSONWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <charconv>
#include <cmath>

#include "rtl/Format.h"
#include "rtl/LogServices.h"
#include "rtl/Text.h"

namespace wisp {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Bytes that leave a run of plain text: the seven escaped controls and
// every byte of a multi-byte sequence.
constexpr std::array<bool, 256> kStopsRun = [] {
  // Only the flagged bytes need the slow path; a byte not flagged here, including a control other
  // than the seven, is copied through unchanged.
  std::array<bool, 256> t{};
  for (unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) t[c] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  return t;
}();

// A well-formed two- or three-byte sequence at `p` (advancing past it), or 0
// for anything else, which rtl::DecodeUTF8 then takes.
inline char32_t DecodeWellFormed(const char*& p, const char* end) {
  // Reads byte i relative to p as unsigned, so the bit tests below see values 0x00 to 0xFF.
  auto b = [&](ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
  // Lead bytes 0xC0 and 0xC1 are refused because they could only encode an overlong form. Example:
  // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  if ((b(0) & 0xE0) == 0xC0 && b(0) >= 0xC2 && end - p >= 2 && (b(1) & 0xC0) == 0x80) {
    char32_t cp = ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    p += 2;
    return cp;
  }
  // Four-byte leads and stray continuation bytes do not match either test and return 0 without
  // moving p.
  if ((b(0) & 0xF0) == 0xE0 && end - p >= 3 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    char32_t cp = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    // Overlong three-byte forms and UTF-16 surrogate values are refused here and left to the
    // general decoder.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    p += 3;
    return cp;
  }
  return 0;
}

inline char* PutUnit(char* out, char32_t u) {
  out[0] = '\\';
  out[1] = 'u';
  out[2] = kHex[(u >> 12) & 15];
  out[3] = kHex[(u >> 8) & 15];
  out[4] = kHex[(u >> 4) & 15];
  out[5] = kHex[u & 15];
  return out + 6;
}

// Marks (high bit) the bytes of an 8-byte word that may stop a run: a
// control character, a quote, a backslash, or a byte from 0x80 on. The
// lowest mark is always a true one.
static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
// Each byte's high bit marks it when it is below 0x20, equals '"' or '\\', or has its own high bit
// set. Borrows can set false marks only above a true one, which is why the caller trusts only the
// lowest mark. Example: "abc\"defg" gives a lowest mark at bit 31, that is, byte 3.
inline std::uint64_t MaybeStops(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto zero = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
  std::uint64_t below32 = (w - ones * 0x20) & ~w & highs;
  return below32 | zero(w ^ (ones * '"')) | zero(w ^ (ones * '\\')) | (w & highs);
}

}  // namespace

// Returns the end of the escaped text; out must have room for EscapedJSONTextBound(s.size())
// characters.
char* EscapeJSONText(std::string_view s, char* out) {
  const char* begin = s.data();
  const char* p = begin;
  const char* end = begin + s.size();
  while (p < end) {
    // Plain text eight bytes at a time; the output has room, since escaping
    // only ever grows the text.
    while (end - p >= 8) {
      // memcpy loads the eight bytes whatever their alignment. All eight are copied at once, and
      // the bytes after the first stop are overwritten later because out advances only by the
      // plain count.
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      std::memcpy(out, &w, 8);
      std::uint64_t stops = MaybeStops(w);
      if (stops == 0) {
        p += 8, out += 8;
        continue;
      }
      // Number of plain bytes before the first possible stop.
      int plain = std::countr_zero(stops) / 8;
      p += plain, out += plain;
      // A real stop leaves the fast loop; any other marked byte is an unescaped control character.
      if (kStopsRun[static_cast<unsigned char>(*p)]) break;
      *out++ = *p++;  // a control character that stays as it is
    }
    while (p < end && !kStopsRun[static_cast<unsigned char>(*p)]) *out++ = *p++;
    // Reaching the end here means the whole remaining input was plain.
    if (p == end) break;
    if (static_cast<unsigned char>(*p) < 0x80) {
      out = PutUnit(out, static_cast<unsigned char>(*p++));
      continue;
    }
    // The fast decoder handles the common two- and three-byte forms. A 0 result sends the sequence
    // to rtl::DecodeUTF8, which takes a byte offset into s; p is then set from the offset it
    // leaves.
    char32_t cp = DecodeWellFormed(p, end);
    if (cp == 0) {
      size_t i = p - begin;
      cp = rtl::DecodeUTF8(s, i);
      p = begin + i;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out = PutUnit(out, 0xD800 + (cp >> 10));
      out = PutUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      out = PutUnit(out, cp);
    }
  }
  return out;
}

void EscapeJSONText(std::string_view s, std::string& out) {
  // Grows out to the worst case, escapes in place, then shrinks it to what was written. Example:
  // "é" (2 bytes) reserves 12 and keeps 6.
  size_t at = out.size();
  out.resize(at + EscapedJSONTextBound(s.size()));
  out.resize(EscapeJSONText(s, out.data() + at) - out.data());
}

// ---- XJSONStreamWriter ----------------------------------------------------

XJSONStreamWriter::~XJSONStreamWriter() {
  // Flush failures are swallowed here.
  try {
    Flush();
  } catch (...) {  // nothing may leave a destructor; the owner reports it
  }
}

void XJSONStreamWriter::Grow(size_t count) {
  // Doubles the capacity, but grows to at least the needed size and at least 4096. Example: an
  // empty buffer asked for 10 gets 4096.
  size_t capacity = std::max({FCapacity * 2, FSize + count, size_t{4096}});
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
  // Only the FSize written bytes are copied. FDelivered is an offset, so it stays valid in the new
  // buffer.
  if (FSize > 0) std::memcpy(bigger.get(), FBuffer.get(), FSize);
  FBuffer = std::move(bigger);
  FCapacity = capacity;
}

void XJSONStreamWriter::Flush() {
  // Writes only the part not yet delivered. If Write raises, FDelivered is not advanced, so the
  // next Flush offers the same range again.
  if (FDelivered == FSize) return;
  FStream->Write(FBuffer.get() + FDelivered, FSize - FDelivered);
  FDelivered = FSize;
}

// ---- XJSONWriter ------------------------------------------------------------

XJSONWriter::XJSONWriter(rtl::TStream& AStream, const rtl::TFormatSettings* settings)
    : FWriter(AStream), FSettings(settings) {
  // The document scope stays at the bottom of the stack, so top-level values are indented by zero
  // units in NewLine.
  FStack.Push(jscEmptyDocument);
}

XJSONWriter::~XJSONWriter() {
  try {
    FWriter.Flush();
  } catch (const std::exception& e) {
    try {
      // The logging is wrapped as well, because a logger failure must not leave the destructor
      // either.
      rtl::ClassLog(this)->error("XJSONWriter.Destroy", e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

// A positive length turns on indentation and puts a blank after each colon; zero or a negative
// length gives compact text.
void XJSONWriter::SetIndentLength(std::int32_t Value) {
  if (Value > 0) {
    FIndent.assign(static_cast<size_t>(Value), ' ');
    FSeparator = ": ";
  } else {
    FIndent.clear();
    FSeparator = ":";
  }
}

XJSONScope XJSONWriter::PeekScope() const {
  if (FStack.Empty()) throw EEmptyJson();
  return FStack.FStack[FStack.FStackSize - 1];
}

void XJSONWriter::ReplaceTop(XJSONScope s) {
  if (FStack.Empty()) throw EEmptyJson();
  FStack.Top() = s;
}

void XJSONWriter::PushScope(XJSONScope s) {
  if (FStack.Full()) throw ETooManyDepthLevels();
  FStack.Push(s);
}

void XJSONWriter::NewLine() {
  if (FIndent.empty()) return;
  FWriter.Write(std::string_view("\r\n", 2));
  // One indent unit per scope above the document. Example: an array inside an object has stack
  // size 3 and gets two units.
  for (std::int32_t i = 1; i < FStack.FStackSize; ++i) FWriter.Write(FIndent);
}

// Writes the comma before every member but the first, then marks the object as waiting for the
// value of this name.
void XJSONWriter::BeforeName() {
  XJSONScope top = PeekScope();
  if (top == jscNonEmptyObject) FWriter.Write(',');
  else if (top != jscEmptyObject) throw ECannotWriteName();
  NewLine();
  ReplaceTop(jscDanglingName);
}

// root is true only when an object or array is being opened, which is the only value allowed at
// document level.
void XJSONWriter::BeforeValue(bool root) {
  switch (PeekScope()) {
    case jscEmptyDocument:
      if (!root) throw EObjectOrArrayExpected();
      ReplaceTop(jscNonEmptyDocument);
      return;
    case jscEmptyArray:
      ReplaceTop(jscNonEmptyArray);
      NewLine();
      return;
    case jscNonEmptyArray:
      FWriter.Write(',');
      NewLine();
      return;
    case jscDanglingName:
      // The separator is ":" or ": ", depending on SetIndentLength.
      for (char c : FSeparator) FWriter.Write(c);
      ReplaceTop(jscNonEmptyObject);
      return;
    case jscNonEmptyDocument: throw EMultipleRootNotAllowed();
    case jscEmptyObject:
    case jscNonEmptyObject: throw EInvalidNesting();
  }
}

// Called only on the general path; the compact fast path in BeforeValueText writes the name
// itself.
void XJSONWriter::WriteDeferredName() {
  if (!FNamePending) return;
  BeforeName();
  WriteQuoted(FDeferredName);
  FDeferredName = {};
  FNamePending = false;
}

void XJSONWriter::WriteQuoted(std::string_view s) {
  // The escaped text is at most six times as long: one reservation.
  char* out = FWriter.Reserve(EscapedJSONTextBound(s.size()) + 2);
  *out++ = '"';
  out = EscapeJSONText(s, out);
  *out++ = '"';
  FWriter.Commit(out);
}

// The depth was checked by the caller before anything was written. PushScope does not touch the
// buffer, so out stays valid until Commit.
void XJSONWriter::OpenScope(XJSONScope s, char bracket) {
  char* out = BeforeValueText(1, true);
  PushScope(s);  // cannot fail: the callers checked the depth first
  *out++ = bracket;
  FWriter.Commit(out);
}

void XJSONWriter::CloseScope(XJSONScope emptyState, XJSONScope nonEmptyState, char bracket) {
  XJSONScope top = PeekScope();
  if (top != emptyState && top != nonEmptyState) throw EInvalidNesting();
  if (FNamePending) throw EMissingValue();
  FStack.Pop();
  // The line break comes after the pop, so the closing bracket lines up with its opener. An empty
  // scope closes as {} or [] on the same line.
  if (top == nonEmptyState) NewLine();
  FWriter.Write(bracket);
}

// A failure to shorten the path is logged and does not stop the close.
void XJSONWriter::ChopFullName() {
  try {
    ChopJSONPath(fFullName);
  } catch (const std::exception& e) {
    rtl::ClassLog(this)->error("ChopFullName", e.what());
  }
}

XJSONWriter& XJSONWriter::WriteName(std::string_view Name) {
  if (Name.empty()) throw EEmptyName();
  return WriteAnyName(Name);
}

// FCurrentFullName becomes fFullName + "." + Name, and FDeferredName views its tail. Example:
// "root.Font" and "Size" give "root.Font.Size" and "Size". FCurrentFullName must not change while
// FNamePending, or the view dangles.
XJSONWriter& XJSONWriter::WriteAnyName(std::string_view Name) {
  if (FNamePending) throw EMissingValue();
  if (FStack.Empty()) throw EEmptyJson();
  const size_t base = fFullName.size();
  FCurrentFullName.resize(base + 1 + Name.size());
  char* path = FCurrentFullName.data();
  std::memcpy(path, fFullName.data(), base);
  path[base] = '.';
  std::memcpy(path + base + 1, Name.data(), Name.size());
  FDeferredName = std::string_view(FCurrentFullName).substr(base + 1);
  FNamePending = true;
  return *this;
}

XJSONWriter& XJSONWriter::WriteBeginObject() {
  // The depth is checked first so that a refused call writes nothing.
  if (FStack.Full()) throw ETooManyDepthLevels();
  // A named object extends the path, for example root.Font plus Items gives root.Font.Items. An
  // unnamed object, a list element or the root, restarts it from root, for example
  // root.Items.Item3 for fObjName "Items.Item3".
  if (FNamePending) fFullName.append(1, '.').append(FDeferredName);
  else if (!fObjName.empty()) fFullName.assign("root.").append(fObjName);
  else fFullName.assign("root");
  OpenScope(jscEmptyObject, '{');  // emits the pending name first
  return *this;
}

XJSONWriter& XJSONWriter::WriteEndObject() {
  ChopFullName();
  CloseScope(jscEmptyObject, jscNonEmptyObject, '}');
  return *this;
}

XJSONWriter& XJSONWriter::WriteBeginArray() {
  if (FStack.Full()) throw ETooManyDepthLevels();
  OpenScope(jscEmptyArray, '[');  // emits the pending name first
  return *this;
}

XJSONWriter& XJSONWriter::WriteEndArray() {
  CloseScope(jscEmptyArray, jscNonEmptyArray, ']');
  return *this;
}

// Any prefix written into the reserved space is not committed here; it becomes part of the text
// only when the caller commits past its value.
char* XJSONWriter::BeforeValueText(size_t room, bool root) {
  // The compact form of the common cases, with one reservation; everything
  // else, errors included, takes the general steps.
  if (FIndent.empty() && !FStack.Empty()) {
    XJSONScope& top = FStack.Top();
    if (FNamePending) {
      if (top == jscEmptyObject || top == jscNonEmptyObject) {
        // The extra 4 is the comma, the two quotes and the colon.
        char* out = FWriter.Reserve(EscapedJSONTextBound(FDeferredName.size()) + 4 + room);
        if (top == jscNonEmptyObject) *out++ = ',';
        *out++ = '"';
        out = EscapeJSONText(FDeferredName, out);
        *out++ = '"';
        *out++ = ':';
        top = jscNonEmptyObject;
        FDeferredName = {};
        FNamePending = false;
        return out;
      }
    } else if (top == jscNonEmptyArray) {
      char* out = FWriter.Reserve(1 + room);
      *out++ = ',';
      return out;
    } else if (top == jscEmptyArray) {
      top = jscNonEmptyArray;
      return FWriter.Reserve(room);
    }
  }
  // The general path also raises for every misuse, for example a pending name outside an object,
  // through BeforeName.
  WriteDeferredName();
  BeforeValue(root);
  // Reserve comes last, so no later write can move the buffer under the returned pointer.
  return FWriter.Reserve(room);
}

XJSONWriter& XJSONWriter::WriteString(std::string_view Value) {
  char* out = BeforeValueText(EscapedJSONTextBound(Value.size()) + 2, false);
  *out++ = '"';
  out = EscapeJSONText(Value, out);
  *out++ = '"';
  FWriter.Commit(out);
  return *this;
}

XJSONWriter& XJSONWriter::WriteRawString(std::string_view Value) {
  char* out = BeforeValueText(Value.size() + 2, false);
  *out++ = '"';
  std::memcpy(out, Value.data(), Value.size());
  out += Value.size();
  *out++ = '"';
  FWriter.Commit(out);
  return *this;
}

XJSONWriter& XJSONWriter::WriteBoolean(bool Value) {
  // Room for the longer word, "false".
  char* out = BeforeValueText(5, false);
  std::memcpy(out, Value ? "true" : "false", Value ? 4 : 5);
  FWriter.Commit(out + (Value ? 4 : 5));
  return *this;
}

XJSONWriter& XJSONWriter::WriteNull() {
  char* out = BeforeValueText(4, false);
  std::memcpy(out, "null", 4);
  FWriter.Commit(out + 4);
  return *this;
}

XJSONWriter& XJSONWriter::WriteDouble(double Value) {
  char* out = BeforeValueText(rtl::FloatTextCapacity, false);
  // Non-finite values are written as null.
  if (!std::isfinite(Value)) {
    std::memcpy(out, "null", 4);
    FWriter.Commit(out + 4);
    return *this;
  }
  // The settings are looked up at each call, so a change to the thread's settings affects the
  // doubles written after it.
  const rtl::TFormatSettings& settings = FSettings ? *FSettings : rtl::CurrentFormatSettings();
  FWriter.Commit(out + rtl::FloatToText(out, Value, settings));
  return *this;
}

XJSONWriter& XJSONWriter::WriteInteger(std::int64_t Value) {
  // The longest int64 text, "-9223372036854775808", is 20 characters, so 24 is enough.
  char* out = BeforeValueText(24, false);
  FWriter.Commit(std::to_chars(out, out + 24, Value).ptr);
  return *this;
}

void XJSONWriter::Close() {
  // Complete means only the document scope is left and it already holds its root value. Close
  // neither flushes nor writes anything.
  if (FStack.FStackSize > 1 || (FStack.FStackSize == 1 && PeekScope() != jscNonEmptyDocument))
    throw EInvalidNesting();
  FClosed = true;
}

RTL_DESCRIBE(XJSONWriter, "x.JSONWriter") {
  // Only a getter is registered for CurrentFullName, so it is published as read-only.
  c.Published()
      .Property("IndentLength", &XJSONWriter::IndentLength, &XJSONWriter::SetIndentLength)
      .Property("Log", &XJSONWriter::Log, &XJSONWriter::SetLog)
      .Property("CurrentFullName", &XJSONWriter::CurrentFullName);
}

}  // namespace wisp
