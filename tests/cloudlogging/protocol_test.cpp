/*
 * Checks the wire bytes of the cloud-logging records and how they decode. The tests pin exact
 * bytes for field keys, zigzag-signed varints, fixed32 and fixed64 values, packed handles and
 * omitted empty byte fields. They also check that unknown fields are skipped, what error text
 * truncated or malformed input gives, that each record round-trips, and that the view record
 * writes the same bytes as the owning one. Further tests cover records carried in a message frame,
 * the zlib helpers and string-list comma text. B, Append, Text and LE build the expected byte
 * vectors, and DecodeError turns a decoding exception into its message.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "mq/ZMQ.Message.h"

namespace wisp {
namespace {

namespace pb = rtl::ProtocolBuffer;
using Bytes = std::vector<uint8_t>;

// Each int is narrowed to a byte, so values such as 0xD0 or 255 can be written as plain numbers in
// the lists.
Bytes B(std::initializer_list<int> AValues) {
  Bytes result;
  for (int v : AValues) result.push_back(uint8_t(v));
  return result;
}

Bytes Append(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

Bytes Text(const std::string& AText) { return Bytes(AText.begin(), AText.end()); }

// Copies the value's bytes in memory order. The doubles below match the encoder's little-endian
// fixed64 only where the host stores them little-endian.
Bytes LE(const void* AValue, size_t ASize) {
  auto p = static_cast<const uint8_t*>(AValue);
  return Bytes(p, p + ASize);
}

// Returns an empty string when decoding succeeds, otherwise the message of the protocol-buffer
// exception. Any other exception passes through.
template <class R>
std::string DecodeError(const Bytes& ABytes) {
  try {
    R record;
    pb::Decode(ABytes, record);
  } catch (const pb::EProtocolBufferError& e) {
    return e.Message();
  }
  return "";
}

// Sets every field but Data and MessageData. The ids use four distinct bytes, so a reversed byte
// order shows in the expected encoding.
TgoLogMessageProtocol SampleMessage() {
  TgoLogMessageProtocol m;
  m.MessageText = "hello";
  m.Level = TgoLogLevel::Warning;
  m.ProcessId = 0x01020304;
  m.ThreadId = 0xA0B0C0D0;
  m.AppName = "app";
  m.TimeStamp = 45000.25;
  m.DataFormat = DATA_FORMAT_TEXT;
  m.LogClass = "TMain";
  m.ClientID = 1.5;
  return m;
}

// Traced: 0x0A is field 1, wire type 2, followed by length 5 and "hello". 0x10 is field 2 as a
// varint, where Warning appears as zigzag 4. 0x1D and 0x25 are fixed32 fields 3 and 4 written low
// byte first. 0x2A is the app name, and 0x31 and 0x51 are fixed64 fields 6 and 10. 0x38 0x00 is
// DataFormat 0 and 0x4A is LogClass. Fields 8 and 11 are absent because their bytes are empty.
TEST(LogProtocol, PlainTextMessageBytes) {
  TgoLogMessageProtocol m = SampleMessage();
  double stamp = m.TimeStamp, client = m.ClientID;
  Bytes expected = B({0x0A, 5, 'h', 'e', 'l', 'l', 'o', 0x10, 0x04, 0x1D, 0x04, 0x03, 0x02, 0x01,
                      0x25, 0xD0, 0xC0, 0xB0, 0xA0, 0x2A, 3, 'a', 'p', 'p', 0x31});
  expected = Append(expected, LE(&stamp, 8));
  expected = Append(expected, B({0x38, 0x00, 0x4A, 5, 'T', 'M', 'a', 'i', 'n', 0x51}));
  expected = Append(expected, LE(&client, 8));
  EXPECT_EQ(pb::Encode(m), expected);
}

TEST(LogProtocol, AlwaysWrittenAndOmittedFields) {
  // Empty strings and zero numbers are written; empty bytes are not.
  TgoLogMessageProtocol empty;
  double zero = 0;
  Bytes expected = B({0x0A, 0, 0x10, 0, 0x1D, 0, 0, 0, 0, 0x25, 0, 0, 0, 0, 0x2A, 0, 0x31});
  expected = Append(expected, LE(&zero, 8));
  expected = Append(expected, B({0x38, 0, 0x4A, 0, 0x51}));
  expected = Append(expected, LE(&zero, 8));
  EXPECT_EQ(pb::Encode(empty), expected);

  TgoLogMessageProtocol withData = empty;
  withData.Data = {7};
  withData.MessageData = {8, 9};
  Bytes encoded = pb::Encode(withData);
  // Keeps the last 13 bytes: 9 for field 10 (key plus eight bytes), then 4 for field 11, key 0x5A
  // with length 2. This shows MessageData is written last.
  Bytes tail(encoded.end() - 9 - 4, encoded.end());
  EXPECT_EQ(Bytes(tail.begin() + 9, tail.end()), B({0x5A, 2, 8, 9}));
  // Field 8 sits between 7 and 9.
  Bytes field7to9 = B({0x38, 0, 0x42, 1, 7, 0x4A, 0});
  EXPECT_NE(std::search(encoded.begin(), encoded.end(), field7to9.begin(), field7to9.end()),
            encoded.end());

  // Records with no scalar fields encode to nothing when empty. The command record still writes
  // its zero Command.
  EXPECT_TRUE(pb::Encode(TgoHandleArray{}).empty());
  EXPECT_TRUE(pb::Encode(TgoLogLiveWatchesProtocol{}).empty());
  EXPECT_EQ(pb::Encode(TgoLogCommandProtocol{}), B({0x08, 0x00}));
}

// Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3. So -100 becomes 199, the varint 0xC7 0x01, and
// DATA_FORMAT_CONNECTED's byte 1 stands for -1.
TEST(LogProtocol, SignedFieldsUseZigZag) {
  struct Case {
    TgoLogLevel level;
    int32_t format;
    Bytes levelBytes, formatBytes;
  };
  const Case cases[] = {
      {TgoLogLevel::Info, DATA_FORMAT_TEXT, B({0x10, 0}), B({0x38, 0})},
      {TgoLogLevel::Warning, DATA_FORMAT_CONNECTED, B({0x10, 4}), B({0x38, 1})},
      {TgoLogLevel::Error, DATA_FORMAT_OBJECT, B({0x10, 6}), B({0x38, 6})},
      {LOG_LEVEL_EXIT_METHOD, LOG_COMMAND_PING, B({0x10, 10}), B({0x38, 11})},
      {TgoLogLevel::FYI, -100, B({0x10, 2}), B({0x38, 0xC7, 0x01})},
  };
  for (const Case& c : cases) {
    TgoLogMessageProtocol m;
    m.Level = c.level;
    m.DataFormat = c.format;
    Bytes encoded = pb::Encode(m);
    // The level is always at bytes 2 and 3, because the empty MessageText takes exactly two bytes
    // (0x0A 0x00).
    EXPECT_EQ(Bytes(encoded.begin() + 2, encoded.begin() + 4), c.levelBytes);
    auto at = std::search(encoded.begin(), encoded.end(), c.formatBytes.begin(),
                          c.formatBytes.end());
    EXPECT_NE(at, encoded.end()) << c.format;
    TgoLogMessageProtocol back;
    pb::Decode(encoded, back);
    EXPECT_EQ(back, m);
  }
  TgoLogMemoryUsageProtocol usage;
  usage.AllocatedBytes = -1;
  EXPECT_EQ(pb::Encode(usage), B({0x10, 0x01}));
  // INT64_MIN zigzags to 2^64 - 1, which needs the full ten varint bytes, the last being 0x01.
  usage.AllocatedBytes = INT64_MIN;
  Bytes big = pb::Encode(usage);
  EXPECT_EQ(big, B({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
  TgoLogMemoryUsageProtocol back;
  pb::Decode(big, back);
  EXPECT_EQ(back.AllocatedBytes, INT64_MIN);
}

TEST(LogProtocol, PackedHandles) {
  TgoHandleArray handles{{1, 300}};
  // Packed form: one length-delimited field 1 holding varints 1 and 300, where 300 is 0xAC 0x02.
  EXPECT_EQ(pb::Encode(handles), B({0x0A, 0x03, 0x01, 0xAC, 0x02}));

  TgoHandleArray decoded{{99}};
  // The decoded list replaces the prior contents: the 99 is gone, not kept in front.
  pb::Decode(B({0x0A, 0x03, 0x01, 0xAC, 0x02}), decoded);
  EXPECT_EQ(decoded.Handles, (std::vector<uint64_t>{1, 300}));
  // A later occurrence replaces the earlier list; an empty buffer is no handles.
  pb::Decode(B({0x0A, 0x01, 0x05, 0x0A, 0x02, 0x07, 0x08}), decoded);
  EXPECT_EQ(decoded.Handles, (std::vector<uint64_t>{7, 8}));
  pb::Decode(Bytes{}, decoded);
  EXPECT_TRUE(decoded.Handles.empty());
  // The unpacked form is not accepted: its value is read as a length.
  EXPECT_NE(DecodeError<TgoHandleArray>(B({0x08, 0x05})), "");
}

TEST(LogProtocol, CommandDecodingSkipsUnknownFields) {
  // Command -6, then unknown fields of wire types 0, 1, 2 and 5, in any order.
  Bytes encoded = B({0x3D, 1, 2, 3, 4,                // field 7, fixed32
                     0x12, 2, 'h', 'i',               // Args
                     0x48, 0x96, 0x01,                // field 9, varint
                     0x51, 1, 2, 3, 4, 5, 6, 7, 8,    // field 10, fixed64
                     0x5A, 3, 1, 2, 3,                // field 11, bytes
                     0x08, 11});                      // Command
  TgoLogCommandProtocol command;
  pb::Decode(encoded, command);
  EXPECT_EQ(command.Command, LOG_COMMAND_PING);
  EXPECT_EQ(command.Args, Text("hi"));

  // 0x3B is field 7 with wire type 3, coming after a valid Command. Decoding still fails once the
  // bad key is reached.
  EXPECT_EQ(DecodeError<TgoLogCommandProtocol>(B({0x08, 11, 0x3B, 0})),
            "Unsupported wire type in protocol buffer");
  for (int wireType : {3, 4, 6, 7})
    EXPECT_EQ(DecodeError<TgoLogCommandProtocol>(B({(7 << 3) | wireType})),
              "Unsupported wire type in protocol buffer");
}

TEST(LogProtocol, KnownFieldReadByDeclaredTypeWhateverItsWireType) {
  // Command declared as a zigzag varint, arriving with wire type 2.
  TgoLogCommandProtocol command;
  // The key's wire type 2 is ignored: the next byte 0x03 is read as Command's zigzag varint,
  // giving -2.
  pb::Decode(B({0x0A, 0x03}), command);
  EXPECT_EQ(command.Command, -2);
}

TEST(LogProtocol, PingReply) {
  TgoLogMessageProtocol reply;
  reply.Level = TgoLogLevel::Error;
  reply.DataFormat = LOG_COMMAND_PING;
  reply.Data = Text("AllGood");
  Bytes encoded = pb::Encode(reply);
  // Error level encodes as zigzag 6, after the two-byte empty text.
  EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 4), B({0x0A, 0x00, 0x10, 0x06}));
  // DataFormat LOG_COMMAND_PING is 0x0B (zigzag of -6). The 7-byte Data sits between it and the
  // empty LogClass.
  Bytes data = B({0x38, 0x0B, 0x42, 7, 'A', 'l', 'l', 'G', 'o', 'o', 'd', 0x4A, 0});
  EXPECT_NE(std::search(encoded.begin(), encoded.end(), data.begin(), data.end()), encoded.end());
}

TgoLogMemoryUsageProtocol SampleUsage() {
  TgoLogMemoryUsageProtocol usage;
  usage.AllocatedBytes = 123456789;
  // Edge values for the round trip: the largest unsigned 64-bit number, a negative count, empty
  // strings and an entry with an empty nested list.
  usage.Entries.push_back({"TForm", 0xFFFFFFFFFFFFFFFFull, 2, {{"main"}, {""}}});
  usage.Entries.push_back({"", 0, -1, {}});
  return usage;
}

TgoLogLiveWatchesProtocol SampleWatches() {
  TgoLogLiveWatchesProtocol watches;
  watches.Watches = {{"Count", "42", TgoWatchAlign::Right}, {"", "", TgoWatchAlign::Center}};
  return watches;
}

// Needs operator== on R, so a field that decodes wrongly fails the equality here.
template <class R>
void ExpectRoundTrip(const R& ARecord) {
  R back;
  pb::Decode(pb::Encode(ARecord), back);
  EXPECT_EQ(back, ARecord);
}

TEST(LogProtocol, EveryRecordRoundTrips) {
  TgoLogMessageProtocol message = SampleMessage();
  message.Data = {0, 1, 2, 255};
  message.MessageData = Text("extra");
  // Non-ASCII UTF-8, so length prefixes must count bytes, not characters.
  message.MessageText = "grüße ✓";
  ExpectRoundTrip(message);
  ExpectRoundTrip(TgoLogCommandProtocol{LOG_COMMAND_CUSTOM, ZCompress(std::string("init"))});
  ExpectRoundTrip(TgoHandleArray{{0, 1, 300, UINT64_MAX}});
  ExpectRoundTrip(SampleWatches());
  ExpectRoundTrip(SampleUsage());
  ExpectRoundTrip(TgoLiveWatch{"x", "y", TgoWatchAlign::Right});

  // Nested records are length-delimited fields holding their own encoding.
  EXPECT_EQ(pb::Encode(TgoLogLiveWatchesProtocol{{{"a", "b", TgoWatchAlign::Center}}}),
            B({0x0A, 8, 0x0A, 1, 'a', 0x12, 1, 'b', 0x18, 1}));
}

// A log call encodes a view over its caller's texts straight into the queued
// block; it must give the very bytes of the owning record.
TEST(LogProtocol, ViewRecordEncodesLikeTheOwningOneAtTheSizeItAnnounces) {
  // The texts cover an empty one (no Data field), a 200-byte one whose length prefix takes two
  // varint bytes since 200 > 127, and a multi-byte UTF-8 one.
  TgoLogMessageProtocol owning = SampleMessage();
  for (const std::string& text : {std::string(), std::string(200, 'l'), std::string("grüße")}) {
    owning.MessageText = text;
    owning.Data = text.empty() ? Bytes{} : Text(text);
    TgoLogMessageView view;
    view.MessageText = owning.MessageText;
    view.Level = owning.Level;
    view.ProcessId = owning.ProcessId;
    view.ThreadId = owning.ThreadId;
    view.AppName = owning.AppName;
    view.TimeStamp = owning.TimeStamp;
    view.DataFormat = owning.DataFormat;
    view.Data = owning.Data;
    view.LogClass = owning.LogClass;
    view.ClientID = owning.ClientID;
    view.MessageData = owning.MessageData;
    const Bytes expected = pb::Encode(owning);
    // The size announced before writing must match the owning encoding, since the caller sizes the
    // queued block from it.
    ASSERT_EQ(pb::EncodedSize(view), expected.size()) << text.size() << "-byte text";
    Bytes written(expected.size() + 1, 0xEE);  // one guard byte behind
    pb::EncodeInto(view, written.data());
    EXPECT_EQ(written.back(), 0xEE);
    written.pop_back();
    EXPECT_EQ(written, expected);
  }
}

TEST(LogProtocol, TravelsInAMessageFrame) {
  PZMessage message = TZMessage::Create();
  // An empty message has no frame to pop, so this returns false without touching the record.
  EXPECT_FALSE(message->PopProtocolBuffer(*std::make_unique<TgoLogCommandProtocol>()));
  TgoLogCommandProtocol command{LOG_COMMAND_LIVE_WATCHES, {}};
  message->PushProtocolBuffer(command);
  TgoLogCommandProtocol peeked, popped;
  // Peeking decodes the frame but leaves it; only the pop that follows lowers Count to 0.
  EXPECT_TRUE(message->PeekProtocolBuffer(peeked));
  EXPECT_EQ(message->Count(), 1);
  EXPECT_TRUE(message->PopProtocolBuffer(popped));
  EXPECT_EQ(message->Count(), 0);
  EXPECT_EQ(peeked, command);
  EXPECT_EQ(popped, command);

  // A frame that does not decode still leaves the message.
  message->PushMemory("\x08", 1);
  EXPECT_THROW(message->PopProtocolBuffer(popped), pb::EProtocolBufferError);
  EXPECT_EQ(message->Count(), 0);
}

// Every proper prefix of a valid encoding either decodes (it ends on a field
// boundary) or fails with a decoding error; nothing reads past the end.
template <class R>
void ExpectTruncationsFailCleanly(const R& ARecord) {
  // Each cut length from 0 up to one short of the full size is tried. Success and an
  // EProtocolBufferError are both accepted; any other exception or an overread fails the test.
  Bytes full = pb::Encode(ARecord);
  ASSERT_FALSE(full.empty());
  for (size_t length = 0; length < full.size(); ++length) {
    // An exactly sized heap copy, so that an overread shows under sanitizers.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length == 0 ? 1 : length]);
    std::memcpy(copy.get(), full.data(), length);
    R record;
    try {
      pb::Decode(copy.get(), length, record);
    } catch (const pb::EProtocolBufferError&) {
    }
  }
}

TEST(LogProtocol, TruncatedBuffersFailCleanly) {
  ExpectTruncationsFailCleanly(SampleMessage());
  ExpectTruncationsFailCleanly(TgoLogCommandProtocol{-4, Text("args")});
  ExpectTruncationsFailCleanly(TgoHandleArray{{1, 300, UINT64_MAX}});
  ExpectTruncationsFailCleanly(SampleWatches());
  ExpectTruncationsFailCleanly(SampleUsage());

  // Cutting inside a value always fails: a text, the process id, the time stamp.
  Bytes message = pb::Encode(SampleMessage());
  auto cutAt = [&](size_t ACut) {
    return DecodeError<TgoLogMessageProtocol>(Bytes(message.begin(), message.begin() + ACut));
  };
  // A 3-byte cut keeps one byte of the 5-byte text. Cutting at 11 leaves one of the process id's
  // four bytes, and cutting at 28 leaves three of the time stamp's eight.
  EXPECT_EQ(cutAt(3), "Length past end of protocol buffer");
  EXPECT_EQ(cutAt(11), "Unexpected end of protocol buffer");
  EXPECT_EQ(cutAt(28), "Unexpected end of protocol buffer");
}

TEST(LogProtocol, MalformedBuffers) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  // A varint may have at most ten bytes: the eleven-byte one is rejected even though it ends
  // properly. A length near 2^64 gives the same error as a short overrun. An unknown fixed64 with
  // only two bytes left fails while being skipped.
  const Case cases[] = {
      {"truncated varint", B({0x08, 0x80}), "Truncated varint in protocol buffer"},
      {"truncated key", B({0x80}), "Truncated varint in protocol buffer"},
      {"over-long varint", B({0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
       "Varint too long in protocol buffer"},
      {"length past end", B({0x12, 0x05, 'a', 'b'}), "Length past end of protocol buffer"},
      {"huge length", B({0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
       "Length past end of protocol buffer"},
      {"unknown fixed64 cut", B({0x51, 1, 2}), "Unexpected end of protocol buffer"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeError<TgoLogCommandProtocol>(c.bytes), c.error) << c.name;

  // A nested record with a bad inner length fails too.
  EXPECT_EQ(DecodeError<TgoLogLiveWatchesProtocol>(B({0x0A, 0x02, 0x0A, 0x05})),
            "Length past end of protocol buffer");
}

TEST(LogProtocol, ZlibStreams) {
  const std::string text = "{\"@Class\":\"TForm\",\"Name\":\"main\"}";
  Bytes packed = ZCompress(text);
  ASSERT_GE(packed.size(), 6u);
  EXPECT_EQ(packed[0], 0x78);  // zlib header, default level
  EXPECT_EQ(packed[1], 0x9C);
  EXPECT_EQ(ZDecompress(packed), Text(text));
  // Tiny payloads are compressed too.
  EXPECT_EQ(ZDecompress(ZCompress(Bytes{})), Bytes{});
  // Even empty input gives a full stream: the 0x78 0x9C header, an empty final block (0x03 0x00)
  // and the Adler-32 of no bytes, which is 1.
  EXPECT_EQ(ZCompress(Bytes{}), B({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));

  Bytes corrupt = packed;
  // The last byte belongs to the Adler-32 trailer. Flipping it leaves the deflate data intact, so
  // only the checksum test can catch it.
  corrupt[packed.size() - 1] ^= 0xFF;  // Adler-32 trailer
  EXPECT_THROW(ZDecompress(corrupt), ECompressionError);
  EXPECT_THROW(ZDecompress(Bytes(packed.begin(), packed.end() - 3)), ECompressionError);
  EXPECT_THROW(ZDecompress(Text("not zlib")), ECompressionError);
  EXPECT_THROW(ZDecompress(Bytes{}), ECompressionError);
  EXPECT_THROW(ZDecompress(ZCompress(std::string(100000, 'x')), 1000), ECompressionError);
}

TEST(LogProtocol, StringListCommaText) {
  struct Case {
    std::vector<std::string> items;
    std::string text;
  };
  // An item is quoted when it holds a space, comma, quote, tab or line break, with inner quotes
  // doubled. A lone empty item is quoted so it differs from an empty list, while a trailing empty
  // item is not. Semicolons and non-ASCII letters stay bare.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a", ""}, "a,"},
      {{"two words", "x"}, "\"two words\",x"},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there", "line\nbreak"}, "\"tab\there\",\"line\nbreak\""},
      {{"ünï", "semi;colon"}, "ünï,semi;colon"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringListCommaText(c.items), c.text);
}

}  // namespace
}  // namespace wisp
