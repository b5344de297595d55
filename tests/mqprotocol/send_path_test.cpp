/*
 * Checks the client's send path against a raw broker. A request built in place by SendRequest must
 * reach the wire as exactly the same frames as one passed to Send. Messages from several threads
 * must each arrive in their thread's order, with none lost, while a backlog holds them until the
 * broker binds. Once the backlog bound is hit, a dropped request's builder is never called. Each
 * test owns its own broker and client.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ProtocolKit.h"

namespace wisp {
namespace {

using test::Frames;
using test::LE32;
using test::Message;
using test::RawBroker;
using test::ReferenceMurmur2A;

TEST(ZMQClientProtocol, RequestBuiltInPlaceTravelsLikeOneBuiltFromFrames) {
  RawBroker broker;
  broker.BindAny();
  TZMQClientProtocol client;
  ASSERT_TRUE(client.Connect(broker.Endpoint(), "", TZSocketType::Dealer));
  // The empty service is run as well, so an empty frame must travel in its place.
  for (const std::string service : {"test", ""}) {
    PZMessage msg = Message({"record"});
    client.Send(service, msg);
    client.SendRequest(service, 6, [](uint8_t* AInto) { std::memcpy(AInto, "record", 6); });
    // The frames expected after the first one: an empty frame, the \x05 frame, the service, the
    // payload, and LE32 of the reference hash over the \x05 byte, service and payload taken
    // together.
    const Frames expected{"", "\x05", service, "record",
                          LE32(ReferenceMurmur2A("\x05" + service + "record"))};
    // Send's message arrives first and SendRequest's second; both must match the same expected
    // frames.
    for (int i = 0; i < 2; ++i) {
      Frames wire = broker.ReceiveRaw();
      // The first received frame is removed, so only the frames after it are compared.
      wire.erase(wire.begin());
      EXPECT_EQ(wire, expected) << "service '" << service << "', message " << i;
    }
  }
}

// Several threads at once, each in its own order; the broker comes up only
// after they queued, so the first messages wait in the backlog, the rest are
// sent while it drains.
TEST(ZMQClientProtocol, EveryThreadsMessagesArriveInItsOrderAndNoneIsLostBelowTheBound) {
  RawBroker broker;
  const std::string endpoint = test::FreeEndpoint();
  TZMQClientProtocol client;
  ASSERT_TRUE(client.Connect(endpoint, "", TZSocketType::Dealer));
  constexpr int Threads = 4, PerThread = 2000;
  // Even numbers go through Send and odd ones are built in place, so both paths interleave within
  // each thread's own order.
  auto send = [&](int AThread, int AFrom, int ATo) {
    for (int i = AFrom; i < ATo; ++i) {
      const std::string text = std::to_string(AThread) + ":" + std::to_string(i);
      if (i % 2 == 0) {
        PZMessage msg = Message({text});
        client.Send("svc", msg);
      } else {
        client.SendRequest("svc", text.size(),
                           [&](uint8_t* AInto) { std::memcpy(AInto, text.data(), text.size()); });
      }
    }
  };
  auto run = [&](int AFrom, int ATo) {
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) threads.emplace_back(send, t, AFrom, ATo);
    for (auto& t : threads) t.join();
  };
  // The broker is not bound yet, so this first half can only wait in the client's backlog.
  run(0, PerThread / 2);
  broker.Bind(endpoint);
  run(PerThread / 2, PerThread);

  std::map<int, int> next;
  int received = 0;
  // Stops when all 8000 messages arrived, or when Readable(3000) reports nothing more.
  while (received < Threads * PerThread && broker.Readable(3000)) {
    const Frames frames = broker.Receive();
    ASSERT_EQ(frames.size(), 4u);
    const std::string& text = frames[3];
    const int thread = std::stoi(text.substr(0, text.find(':')));
    const int n = std::stoi(text.substr(text.find(':') + 1));
    // The map yields 0 for an unseen thread, so each thread's first message must be number 0 and
    // every later one the previous plus one; a lost or reordered message fails here.
    ASSERT_EQ(n, next[thread]) << "thread " << thread;
    next[thread] = n + 1;
    ++received;
  }
  EXPECT_EQ(received, Threads * PerThread);
  EXPECT_EQ(client.DroppedCount(), 0u);
  EXPECT_EQ(client.Backlog(), 0u);
}

TEST(ZMQClientProtocol, RequestBuiltInPlaceIsNotBuiltWhenTheBacklogIsFull) {
  TZMQClientProtocol client;
  // With no peer ever bound, a bound of 2 is quickly exceeded.
  client.SetMaxBacklog(2);
  ASSERT_TRUE(client.Connect(test::FreeEndpoint(), "", TZSocketType::Dealer));
  // The socket's own queue to an absent peer takes some first; count calls.
  int built = 0;
  for (int i = 0; i < 20000; ++i) client.SendRequest("svc", 1, [&](uint8_t* AInto) {
      *AInto = 'x';
      ++built;
    });
  EXPECT_GT(client.DroppedCount(), 0u);
  // Every call either built its payload or counted as dropped, never both, so a dropped request
  // never ran its builder.
  EXPECT_EQ(uint64_t(built) + client.DroppedCount(), 20000u);
}

}  // namespace
}  // namespace wisp
