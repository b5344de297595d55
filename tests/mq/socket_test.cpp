#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/RawPeer.h"
#include "mq/ZMQ.h"

namespace wisp {
namespace {

using test::Frames;
using test::LE32;
using test::RawPeer;
using test::ReferenceMurmur2A;

// Our socket bound on loopback, with a raw peer connected to it.
struct Pair {
  TZContext context;
  TZSocket ours;
  RawPeer raw;
  Pair(TZSocketType AOurs, int ARaw) : ours(&context, AOurs), raw(ARaw) {
    int port = ours.Bind("tcp://127.0.0.1:*");
    EXPECT_GE(port, 49152);
    raw.Connect("tcp://127.0.0.1:" + std::to_string(port));
  }
  PZMessage Receive() {
    if (ours.Poll(ZPOLLIN, 5000) != TZPollResult::PollAvailable) return nullptr;
    return ours.Receive();
  }
};

PZMessage Strings(std::initializer_list<const char*> APushed) {
  PZMessage message = TZMessage::Create();
  for (const char* s : APushed) message->PushString(s);
  return message;
}

TEST(ZSocket, SendPutsTopFirstThenChecksum) {
  Pair pair(TZSocketType::Push, ZMQ_PULL);
  PZMessage message = Strings({"A", "B", "C"});
  EXPECT_TRUE(pair.ours.Send(message));
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(pair.raw.Receive(), (Frames{"C", "B", "A", LE32(ReferenceMurmur2A("CBA"))}));
}

TEST(ZSocket, ChecksumIgnoresFrameBoundaries) {
  Pair pair(TZSocketType::Push, ZMQ_PULL);
  PZMessage split1 = Strings({"c", "ab"});
  PZMessage split2 = Strings({"bc", "a"});
  PZMessage empties = Strings({"", "", ""});
  PZMessage odd = Strings({"klmnopq", "ef", "", "abcd"});  // tails across frames
  ASSERT_TRUE(pair.ours.Send(split1));
  ASSERT_TRUE(pair.ours.Send(split2));
  ASSERT_TRUE(pair.ours.Send(empties));
  ASSERT_TRUE(pair.ours.Send(odd));
  Frames a = pair.raw.Receive(), b = pair.raw.Receive(), c = pair.raw.Receive();
  EXPECT_EQ(a.back(), LE32(ReferenceMurmur2A("abc")));
  EXPECT_EQ(a.back(), b.back());
  EXPECT_EQ(c, (Frames{"", "", "", LE32(0)}));
  EXPECT_EQ(pair.raw.Receive().back(), LE32(ReferenceMurmur2A("abcdefklmnopq")));
}

TEST(ZSocket, EmptyMessageSendsNothing) {
  Pair pair(TZSocketType::Push, ZMQ_PULL);
  PZMessage empty = TZMessage::Create();
  EXPECT_FALSE(pair.ours.Send(empty));
  EXPECT_EQ(empty, nullptr);
  PZMessage marker = Strings({"next"});
  ASSERT_TRUE(pair.ours.Send(marker));
  EXPECT_EQ(pair.raw.Receive().front(), "next");  // nothing came before it
}

TEST(ZSocket, ReceiveChecksAndStacksFirstFrameOnTop) {
  Pair pair(TZSocketType::Pull, ZMQ_PUSH);
  pair.raw.Send({"C", "B", "A", LE32(ReferenceMurmur2A("CBA"))});
  PZMessage message = pair.Receive();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->Count(), 3);
  EXPECT_EQ(message->PopString(), "C");
  EXPECT_EQ(message->PopString(), "B");
  EXPECT_EQ(message->PopString(), "A");

  // More than 8 frames arrive in heap storage of exactly that size.
  Frames many;
  std::string all;
  for (int i = 0; i < 10; ++i) {
    many.push_back(std::to_string(i));
    all += many.back();
  }
  many.push_back(LE32(ReferenceMurmur2A(all)));
  pair.raw.Send(many);
  message = pair.Receive();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->Capacity(), 10);
  EXPECT_EQ(message->PopString(), "0");
}

TEST(ZSocket, ReceiveRejectsBadOrMissingChecksum) {
  Pair pair(TZSocketType::Pull, ZMQ_PUSH);
  const uint32_t good = ReferenceMurmur2A("payload");
  std::vector<Frames> bad = {
      {"payload", LE32(good).substr(0, 3)},     // 3-byte checksum
      {"payload", LE32(good) + "x"},            // 5-byte checksum
      {"payload", LE32(good ^ 1)},              // wrong value
      {"payloaX", LE32(good)},                  // different data
      {"payload"},                              // no checksum frame
  };
  for (const Frames& frames : bad) {
    pair.raw.Send(frames);
    EXPECT_EQ(pair.Receive(), nullptr);
  }
  // The socket is still usable afterwards.
  pair.raw.Send({"payload", LE32(good)});
  PZMessage message = pair.Receive();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->PopString(), "payload");
}

TEST(ZSocket, RouterLeavesRoutingFrameOutOfChecksum) {
  TZContext context;
  TZSocket router(&context, TZSocketType::Router);
  int port = router.Bind("tcp://127.0.0.1:*");
  ASSERT_GT(port, 0);
  RawPeer dealer(ZMQ_DEALER);
  const std::string identity = "peer-1";
  zmq_setsockopt(dealer.Socket(), ZMQ_ROUTING_ID, identity.data(), identity.size());
  dealer.Connect("tcp://127.0.0.1:" + std::to_string(port));

  // Incoming: the router adds the identity, which the sender never hashed.
  dealer.Send({"", "\x05", "hello", LE32(ReferenceMurmur2A(std::string("\x05hello")))});
  ASSERT_EQ(router.Poll(ZPOLLIN, 5000), TZPollResult::PollAvailable);
  PZMessage request = router.Receive();
  ASSERT_NE(request, nullptr);
  PZFrame routing = request->Unwrap();
  EXPECT_EQ(routing->AsString(), identity);
  EXPECT_EQ(request->PopString(), "\x05");
  EXPECT_EQ(request->PopString(), "hello");

  // Outgoing: the routing frame on top addresses the peer and is not hashed.
  PZMessage reply = Strings({"world", ""});
  reply->Push(routing);
  ASSERT_TRUE(router.Send(reply));
  EXPECT_EQ(dealer.Receive(), (Frames{"", "world", LE32(ReferenceMurmur2A("world"))}));
}

TEST(ZSocket, DealerHashesEveryFrame) {
  // Only a Router skips its first frame; a single-frame Router message is
  // hashed whole.
  Pair pair(TZSocketType::Dealer, ZMQ_DEALER);
  PZMessage message = Strings({"payload", "first"});
  ASSERT_TRUE(pair.ours.Send(message));
  EXPECT_EQ(pair.raw.Receive().back(), LE32(ReferenceMurmur2A("firstpayload")));
}

TEST(ZSocket, BindWildcardAndTakenPort) {
  TZContext context;
  TZSocket first(&context, TZSocketType::Pull);
  TZSocket second(&context, TZSocketType::Pull);
  int port = first.Bind("tcp://127.0.0.1:*");
  ASSERT_GE(port, 49152);
  ASSERT_LE(port, 65535);
  int next = second.Bind("tcp://127.0.0.1:*");
  EXPECT_GT(next, port);  // the taken port is skipped

  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(port);
  TZSocket third(&context, TZSocketType::Pull);
  EXPECT_EQ(third.Bind(endpoint), -1);
  EXPECT_TRUE(first.Unbind(endpoint));
  // Unbinding a TCP port can take a moment to release it.
  int again = -1;
  for (int i = 0; i < 100 && again == -1; ++i) {
    again = third.Bind(endpoint);
    if (again == -1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(again, port);
  EXPECT_FALSE(first.Unbind(endpoint));
  EXPECT_EQ(third.Bind("inproc://wisp-bind-test"), 0);  // no port in the name
  EXPECT_EQ(third.Bind("nonsense"), -1);
}

TEST(ZSocket, ConnectDisconnectAndPoll) {
  TZContext context;
  TZSocket socket(&context, TZSocketType::Dealer);
  EXPECT_EQ(socket.Poll(ZPOLLIN, 1), TZPollResult::PollTimeout);
  // Nothing listens there: connecting still succeeds, in the background.
  EXPECT_TRUE(socket.Connect("tcp://127.0.0.1:9"));
  EXPECT_TRUE(socket.Disconnect("tcp://127.0.0.1:9"));
  EXPECT_FALSE(socket.Disconnect("tcp://127.0.0.1:9"));
  EXPECT_FALSE(socket.Connect("bogus://x"));
  socket.Free(&context);
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_FALSE(socket.Disconnect("tcp://127.0.0.1:9"));
  socket.Free(&context);  // a second Free does nothing
}

// The key option reads exactly 40 bytes; release builds must refuse any other
// length rather than read past a short text.
TEST(ZSocket, CurveKeyTextOfWrongLengthIsRefused) {
  TZContext context;
  TZSocket socket(&context, TZSocketType::Dealer);
  using Setter = void (TZSocket::*)(const std::string&);
  for (Setter set : {static_cast<Setter>(&TZSocket::SetCurvePublicKey),
                     static_cast<Setter>(&TZSocket::SetCurveSecretKey),
                     static_cast<Setter>(&TZSocket::SetCurveServerKey)}) {
    for (size_t size : {size_t(0), size_t(1), size_t(39), size_t(41), size_t(80)}) {
      try {
        (socket.*set)(std::string(size, 'a'));
        ADD_FAILURE() << "accepted a key of " << size << " characters";
      } catch (const EZMQError& e) {
        EXPECT_EQ(e.Message(), "Curve key text must be 40 characters of Z85, not " +
                                   std::to_string(size) + ".");
      }
    }
    EXPECT_NO_THROW((socket.*set)(std::string(40, '0')));
  }
}

// A socket that is not open neither polls descriptor 0 nor dereferences null.
TEST(ZSocket, ClosedSocketFailsQuietly) {
  TZSocket closed;
  EXPECT_EQ(closed.Poll(ZPOLLIN, 0), TZPollResult::PollError);
  PZMessage message = Strings({"x"});
  EXPECT_FALSE(closed.Send(message));
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(closed.Receive(), nullptr);
  PZMessage none;
  EXPECT_FALSE(closed.Send(none));
  EXPECT_THROW(TZSocket(nullptr, TZSocketType::Dealer), EZMQError);
}

}  // namespace
}  // namespace wisp
