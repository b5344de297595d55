/*
 * Tests TZMessage as a stack of TZFrame objects: Push puts a frame on top, Pop and Peek use the
 * top, and First/Next walk from the top, which is the order frames go on the wire. Storage starts
 * inline with room for 8 frames and then grows on the heap. Typed pushes and pops use
 * little-endian encodings and throw EZMQError on a wrong frame size, and bad pushes are refused
 * without changing the message. Unwrap, Clone and TZFrame copying, comparing and hex output are
 * covered as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "mq/ZMQ.h"

namespace wisp {
namespace {

// First resets the cursor to the top frame and Next advances it; the walk ends when Next returns
// null.
std::vector<std::string> WireOrder(TZMessage& AMessage) {
  std::vector<std::string> result;
  for (TZFrame* frame = AMessage.First(); frame != nullptr; frame = AMessage.Next())
    result.push_back(frame->AsString());
  return result;
}

TEST(ZMessage, StackOrderAndIteration) {
  PZMessage message = TZMessage::Create();
  EXPECT_EQ(message->First(), nullptr);
  EXPECT_EQ(message->Next(), nullptr);
  message->PushString("A");
  message->PushString("B");
  message->PushString("C");
  // Pushed A, B, C; read back C, B, A, because the last frame pushed goes first on the wire.
  EXPECT_EQ(WireOrder(*message), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(message->Next(), nullptr);  // after the last frame
  EXPECT_EQ(message->Next(), nullptr);
  // Next without First starts at the top.
  message->PushString("D");
  EXPECT_EQ(message->Next()->AsString(), "D");
  EXPECT_EQ(message->PeekString(), "D");
  EXPECT_EQ(message->PopString(), "D");
  EXPECT_EQ(message->PopString(), "C");
  EXPECT_EQ(message->Count(), 2);
}

// Growth steps: the first 8 frames fit inline, the 9th moves storage to a heap block of 12, and
// the 13th grows it by 4 to 16.
TEST(ZMessage, StorageGrowsFromInlineTo12ThenBy4) {
  PZMessage message = TZMessage::Create();
  for (int i = 0; i < 8; ++i) message->PushInteger(i);
  EXPECT_TRUE(message->IsInline());
  EXPECT_EQ(message->Capacity(), 8);
  message->PushInteger(8);
  EXPECT_FALSE(message->IsInline());
  EXPECT_EQ(message->Capacity(), 12);
  for (int i = 9; i < 12; ++i) message->PushInteger(i);
  EXPECT_EQ(message->Capacity(), 12);
  message->PushInteger(12);
  EXPECT_EQ(message->Capacity(), 16);
  // Popping back below 8 keeps the heap storage, and the frames intact.
  for (int i = 12; i >= 0; --i) EXPECT_EQ(message->PopInteger(), i);
  EXPECT_FALSE(message->IsInline());
  message->PushInteger(1);
  EXPECT_EQ(message->Capacity(), 16);
}

TEST(ZMessage, CloneCopiesFramesAndSizesHeapExactly) {
  PZMessage message = TZMessage::Create();
  for (int i = 0; i < 10; ++i) message->PushString(std::string(size_t(i), 'x'));
  PZMessage copy = message->Clone();
  EXPECT_EQ(copy->Count(), 10);
  // Ten frames exceed the inline 8, so Clone allocates exactly 10 slots; one more push grows by 4
  // to 14, while a one-frame clone stays inline.
  EXPECT_EQ(copy->Capacity(), 10);
  EXPECT_EQ(WireOrder(*copy), WireOrder(*message));
  // Different top pointers show that the clone holds its own frame objects.
  EXPECT_NE(copy->Peek(), message->Peek());
  copy->PushEmptyFrame();
  EXPECT_EQ(copy->Capacity(), 14);

  PZMessage small = TZMessage::Create();
  small->PushString("one");
  EXPECT_TRUE(small->Clone()->IsInline());
}

TEST(ZMessage, PushTakesOwnership) {
  PZMessage message = TZMessage::Create();
  PZFrame frame = TZFrame::Create("xyz", 3);
  TZFrame* raw = frame.get();
  message->Push(frame);
  // Push moves the frame out of the caller's PZFrame and leaves it null; Pop returns that same
  // object, and Pop on an empty message gives null.
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(message->Peek(), raw);
  PZFrame back = message->Pop();
  EXPECT_EQ(back.get(), raw);
  EXPECT_EQ(message->Pop(), nullptr);
}

TEST(ZMessage, TypedPushPopRoundTrip) {
  PZMessage message = TZMessage::Create();
  message->PushBytes({1, 2, 3});
  message->PushString("héllo");
  // PushEnum writes the given number of bytes, low byte first: 0x0102 with size 2 gives the hex
  // "0201" checked below.
  message->PushEnum(0x0102, 2);
  message->PushDouble(-2.5);
  message->PushSingle(1.5f);
  message->PushInteger(-7);
  message->PushMemory("\x01\x02", 2);
  // The frame pushed last is on top, so the raw memory frame is read first and popped to reach the
  // integer.
  EXPECT_EQ(message->Peek()->ToHexString(), "0102");
  message->Pop();
  EXPECT_EQ(message->Peek()->ToHexString(), "F9FFFFFF");  // little-endian
  EXPECT_EQ(message->PeekInteger(), -7);
  EXPECT_EQ(message->PopInteger(), -7);
  EXPECT_EQ(message->PeekSingle(), 1.5f);
  EXPECT_EQ(message->PopSingle(), 1.5f);
  EXPECT_EQ(message->PeekDouble(), -2.5);
  EXPECT_EQ(message->PopDouble(), -2.5);
  EXPECT_EQ(message->Peek()->ToHexString(), "0201");
  EXPECT_EQ(message->PeekEnum(2), 0x0102);
  EXPECT_EQ(message->PopEnum(2), 0x0102);
  EXPECT_EQ(message->PopString(), "héllo");
  EXPECT_EQ(message->PeekBytes(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(message->PopBytes(), (std::vector<uint8_t>{1, 2, 3}));
  // An empty message gives zero and empty values.
  EXPECT_EQ(message->PopInteger(), 0);
  EXPECT_EQ(message->PopSingle(), 0.0f);
  EXPECT_EQ(message->PopDouble(), 0.0);
  EXPECT_EQ(message->PopEnum(1), 0);
  EXPECT_EQ(message->PopString(), "");
  EXPECT_TRUE(message->PopBytes().empty());
  EXPECT_EQ(message->PeekInteger(), 0);
  EXPECT_EQ(message->PeekString(), "");
}

TEST(ZMessage, ConversionSizeRules) {
  const std::string unexpected = "Unexpected frame in ZMQ message.";
  auto raises = [&](auto&& AConvert) {
    try {
      AConvert();
    } catch (const EZMQError& e) {
      return e.Message() == unexpected;
    }
    return false;
  };
  // AsInteger reads up to 4 bytes, low byte first: "\x34\x12" gives 0x1234, no bytes give 0, four
  // 0xFF bytes give -1, and 5 bytes throw.
  TZFrame two("\x34\x12", 2);
  EXPECT_EQ(two.AsInteger(), 0x1234);
  EXPECT_EQ(TZFrame().AsInteger(), 0);
  EXPECT_EQ(TZFrame("\xFF\xFF\xFF\xFF", 4).AsInteger(), -1);
  EXPECT_TRUE(raises([] { TZFrame("12345", 5).AsInteger(); }));
  // AsSingle rejects 3 bytes and AsDouble rejects 4, so a short frame is never read as a float.
  EXPECT_TRUE(raises([] { TZFrame("123", 3).AsSingle(); }));
  EXPECT_TRUE(raises([] { TZFrame("1234", 4).AsDouble(); }));

  // Pop and Peek want exact sizes; a failed pop still removes the frame.
  struct Case {
    const char* name;
    int size;
    std::function<void(TZMessage&)> convert;
    bool pops;
  };
  std::vector<Case> cases = {
      {"PopInteger/2", 2, [](TZMessage& m) { m.PopInteger(); }, true},
      {"PopSingle/5", 5, [](TZMessage& m) { m.PopSingle(); }, true},
      {"PopDouble/4", 4, [](TZMessage& m) { m.PopDouble(); }, true},
      {"PopEnum(2)/1", 1, [](TZMessage& m) { m.PopEnum(2); }, true},
      {"PeekInteger/3", 3, [](TZMessage& m) { m.PeekInteger(); }, false},
      {"PeekSingle/8", 8, [](TZMessage& m) { m.PeekSingle(); }, false},
      {"PeekDouble/7", 7, [](TZMessage& m) { m.PeekDouble(); }, false},
      {"PeekEnum(4)/2", 2, [](TZMessage& m) { m.PeekEnum(4); }, false},
      {"PopEnum(0)/0", 0, [](TZMessage& m) { m.PopEnum(0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PZMessage message = TZMessage::Create();
    message->PushString("below");
    // The buffer holds 8 bytes and only c.size of them are pushed; the "below" frame shows that
    // exactly one frame is removed.
    message->PushMemory("\x34\x12\x00\x00\x00\x00\x00\x00", c.size);
    EXPECT_TRUE(raises([&] { c.convert(*message); }));
    // A failing Pop still removes its frame, leaving 1; a failing Peek leaves both.
    EXPECT_EQ(message->Count(), c.pops ? 1 : 2);
  }
}

// Caller mistakes that would write past a buffer or store a null frame are
// refused in release builds too, and leave the message as it was.
TEST(ZMessage, BadPushesAreRefused) {
  PZMessage message = TZMessage::Create();
  // Enum sizes of 0 and 5 are refused, and so is pushing a null PZFrame; the count staying 0 shows
  // nothing was stored.
  EXPECT_THROW(message->PushEnum(1, 0), EZMQError);
  EXPECT_THROW(message->PushEnum(1, 5), EZMQError);
  PZFrame none;
  EXPECT_THROW(message->Push(none), EZMQError);
  EXPECT_EQ(message->Count(), 0);
  message->PushString("held");
  std::vector<PZFrame> wire;
  wire.push_back(TZFrame::Create("x", 1));
  EXPECT_THROW(message->AdoptWireOrder(wire), EZMQError);
  // After the refused AdoptWireOrder the message still holds its earlier frame.
  EXPECT_EQ(message->PopString(), "held");
}

// Unwrap pops the top frame as the routing frame and also drops the frame below it only when that
// frame is empty; otherwise the payload stays.
TEST(ZMessage, UnwrapDropsEmptyDelimiterOnly) {
  PZMessage message = TZMessage::Create();
  message->PushString("payload");
  message->PushEmptyFrame();
  message->PushString("route");
  PZFrame routing = message->Unwrap();
  EXPECT_EQ(routing->AsString(), "route");
  EXPECT_EQ(message->Count(), 1);
  EXPECT_EQ(message->PeekString(), "payload");

  PZMessage plain = TZMessage::Create();
  plain->PushString("payload");
  plain->PushString("route");
  EXPECT_EQ(plain->Unwrap()->AsString(), "route");
  EXPECT_EQ(plain->PopString(), "payload");
}

TEST(ZFrame, CopiesCompareAndHex) {
  uint8_t data[] = {0x00, 0xAB, 0x7F};
  TZFrame frame(data, 3);
  // The frame copied the buffer when it was built, so changing the source afterwards does not
  // change it.
  data[0] = 0xFF;  // the frame holds its own copy
  EXPECT_EQ(frame.ToHexString(), "00AB7F");
  PZFrame clone = frame.Clone();
  EXPECT_TRUE(frame.Equals(clone.get()));
  EXPECT_FALSE(frame.Equals(nullptr));
  // Equals compares size and bytes: null, a shorter prefix and a same-size frame with a different
  // last byte are all unequal.
  EXPECT_FALSE(frame.Equals(TZFrame("\x00\xAB", 2).Clone().get()));
  EXPECT_FALSE(frame.Equals(TZFrame("\x00\xAB\x7E", 3).Clone().get()));
  EXPECT_EQ(TZFrame(data, 0).Size(), 0u);
  // Both a zero and a negative size give an empty frame.
  EXPECT_EQ(TZFrame(data, -3).Size(), 0u);
  EXPECT_EQ(TZFrame(std::vector<uint8_t>{1, 2}).ToBytes(), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(TZFrame(std::string_view("grüß")).AsString(), "grüß");
}

}  // namespace
}  // namespace wisp
