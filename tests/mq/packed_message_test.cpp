/*
 * Tests the send path of sockets. TZPackedMessage::Pack copies a message's frames into one flat
 * block in wire order, optionally led by a routing frame and an empty delimiter. TZSocket::TrySend
 * sends those frames followed by a checksum frame, which a raw peer on loopback receives for
 * comparison. TZSendQueue bounds how many messages producers can queue. Its consumer takes the
 * queued messages into a kept list and pops them as they are sent, and a wake handle is signalled
 * only while the consumer has armed it.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "tests/support/RawPeer.h"
#include "mq/ZMQ.h"
#include "mq/ZMQ.PackedMessage.h"
#include "mq/ZMQ.SendQueue.h"

namespace wisp {
namespace {

using test::Frames;
using test::LE32;
using test::RawPeer;
using test::ReferenceMurmur2A;

// Copies each frame that ForEachFrame visits into a string, giving the frames in packed order.
Frames Unpack(const TZPackedMessage& AMsg) {
  Frames frames;
  AMsg.ForEachFrame([&](const uint8_t* AData, size_t ASize) {
    frames.emplace_back(reinterpret_cast<const char*>(AData), ASize);
  });
  return frames;
}

// Frames are pushed in reverse so that AFrames[0] ends up on top and goes first on the wire; no
// routing frame and no delimiter.
TZPackedMessage Packed(const Frames& AFrames) {
  PZMessage msg = TZMessage::Create();
  for (auto it = AFrames.rbegin(); it != AFrames.rend(); ++it) msg->PushString(*it);
  return TZPackedMessage::Pack(*msg, nullptr, false);
}

TEST(ZPackedMessage, PacksInWireOrderWithRoutingFrameAndDelimiterInFront) {
  PZMessage msg = TZMessage::Create();
  msg->PushString("payload");
  msg->PushString("");
  msg->PushString("svc");
  TZFrame routing(std::string_view("peer"));
  struct Case {
    const TZFrame* routing;
    bool delimiter;
    Frames expected;
  };
  for (const Case& c : {Case{nullptr, false, {"svc", "", "payload"}},
                        Case{nullptr, true, {"", "svc", "", "payload"}},
                        Case{&routing, true, {"peer", "", "svc", "", "payload"}}}) {
    // The delimiter adds an empty frame in front, and a routing frame goes in front of that.
    const TZPackedMessage packed = TZPackedMessage::Pack(*msg, c.routing, c.delimiter);
    EXPECT_EQ(packed.Count(), int(c.expected.size()));
    EXPECT_EQ(Unpack(packed), c.expected);
  }
  EXPECT_EQ(msg->Count(), 3) << "packing copies; the message stays as it was";
}

TEST(ZPackedMessage, SizedFramesAreFilledInPlace) {
  // The constructor takes the frame sizes, and Frame(i) returns storage to fill in place.
  TZPackedMessage msg({0, 3, 1});
  std::memcpy(msg.Frame(1), "abc", 3);
  *msg.Frame(2) = 'z';
  EXPECT_EQ(Unpack(msg), (Frames{"", "abc", "z"}));
}

// Our socket connected to a raw Pull bound on loopback.
struct PushPair {
  TZContext context;
  TZSocket ours{&context, TZSocketType::Push};
  RawPeer raw{ZMQ_PULL};
  PushPair() { ours.Connect(raw.BindAny()); }
};

TEST(ZSocket, TrySendPutsFramesInOrderThenChecksum) {
  PushPair pair;
  ASSERT_EQ(pair.ours.TrySend(Packed({"A", "", "BC"})), TZSendResult::Sent);
  // The extra last frame is the 4-byte little-endian Murmur2A of the frame bodies joined: "A" + ""
  // + "BC" = "ABC".
  EXPECT_EQ(pair.raw.Receive(), (Frames{"A", "", "BC", LE32(ReferenceMurmur2A("ABC"))}));
}

TEST(ZSocket, TrySendOnASocketWithoutPeerWouldBlockAndKeepsTheMessage) {
  TZContext context;
  TZSocket ours(&context, TZSocketType::Dealer);  // never connected: no pipe
  const TZPackedMessage msg = Packed({"", "x"});
  // A Dealer with no connection has no pipe, so TrySend reports WouldBlock and the const message
  // can be sent again later.
  EXPECT_EQ(ours.TrySend(msg), TZSendResult::WouldBlock);
  RawPeer raw(ZMQ_ROUTER);
  ours.Connect(raw.BindAny());
  ASSERT_EQ(ours.TrySend(msg), TZSendResult::Sent);
  const Frames wire = raw.Receive();
  // The Router peer puts an identity frame first, which begin() + 1 skips.
  EXPECT_EQ(Frames(wire.begin() + 1, wire.end()), (Frames{"", "x", LE32(ReferenceMurmur2A("x"))}));
  ours.Free(&context);
}

bool Signalled(const TZSendQueue& AQueue) {
  // A zero timeout makes poll only check whether the wake handle is readable at that moment.
  pollfd item{AQueue.WakeHandle(), POLLIN, 0};
  return poll(&item, 1, 0) > 0;
}

TEST(ZSendQueue, KeepsOrderAcrossTakesAndBoundsTheBacklog) {
  TZSendQueue queue(3);
  // With a limit of 3, the push of "4" is dropped: the backlog stays 3 and DroppedCount counts 1.
  for (const char* s : {"1", "2", "3", "4"}) queue.Push(Packed({s}));
  EXPECT_EQ(queue.Backlog(), 3u);
  EXPECT_EQ(queue.DroppedCount(), 1u);
  EXPECT_TRUE(queue.Full());

  // TakeQueued moves the pushed messages to the kept list, and PopFront removes the front one once
  // it is sent.
  queue.TakeQueued();
  queue.PopFront();  // "1" sent
  EXPECT_FALSE(queue.Full());
  // A new push after TakeQueued is sent after the kept "2" and "3", so the order is 2, 3, 5.
  queue.Push(Packed({"5"}));  // queued behind the kept "2" and "3"
  queue.TakeQueued();
  Frames order;
  while (queue.HasKept()) {
    order.push_back(Unpack(queue.Front()).at(0));
    queue.PopFront();
  }
  EXPECT_EQ(order, (Frames{"2", "3", "5"}));
  EXPECT_EQ(queue.Backlog(), 0u);
}

TEST(ZSendQueue, OnlyAnArmedWaitIsSignalledAndOnlyOnce) {
  TZSendQueue queue(10);
  queue.Push(Packed({"a"}));
  EXPECT_FALSE(Signalled(queue)) << "a busy protocol thread costs callers no signal";
  // ArmWake refuses while messages wait to be taken, so the consumer does not sleep with work
  // queued.
  EXPECT_FALSE(queue.ArmWake()) << "something is queued: no sleep";
  queue.TakeQueued();

  EXPECT_TRUE(queue.ArmWake());
  // The first push after arming signals the handle; later pushes add no signal, and
  // DisarmWake(true) clears it.
  queue.Push(Packed({"b"}));
  EXPECT_TRUE(Signalled(queue));
  queue.Push(Packed({"c"}));  // the sleeper is woken already
  queue.DisarmWake(true);
  EXPECT_FALSE(Signalled(queue));

  // Wake signals the handle whether or not a wait is armed.
  queue.Wake();  // shutdown and state changes wake whatever the arming
  EXPECT_TRUE(Signalled(queue));
  queue.DisarmWake(true);
  EXPECT_FALSE(Signalled(queue));
}

}  // namespace
}  // namespace wisp
