/*
 * Tests the client protocol against a raw libzmq Router that stands in for the broker. A Dealer
 * client sends with a service name, and the broker sees a delimiter, command byte 5, the service,
 * the payload, then a checksum over everything after the delimiter. The broker answers through
 * RawBroker::Command; the client runs these on its own thread, so tests wait with WaitUntil.
 * Deliveries records what reaches the OnRecv handler.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ProtocolKit.h"

namespace wisp {
namespace {

using namespace std::chrono_literals;
using test::Frames;
using test::LE32;
using test::Message;
using test::RawBroker;
using test::ReferenceMurmur2A;
using test::WaitUntil;

// What OnRecv saw.
struct Delivery {
  std::string Service;
  Frames Rest;
};

// Collects what an OnRecv handler is given. The handler may run on the protocol thread, so every
// access to FItems is taken under FLock, and Items returns a copy.
class Deliveries {
 public:
  // The lambda captures this, so the Deliveries must outlive any client it is installed on. Drain
  // empties AMsg and copies out the frames that follow the service.
  TZMQClientProtocol::TOnRecv Handler() {
    return [this](const std::string& AService, TZMessage& AMsg) {
      Delivery d{AService, test::Drain(AMsg)};
      std::lock_guard lock(FLock);
      FItems.push_back(std::move(d));
    };
  }
  std::vector<Delivery> Items() {
    std::lock_guard lock(FLock);
    return FItems;
  }
  size_t Count() { return Items().size(); }

 private:
  std::mutex FLock;
  std::vector<Delivery> FItems;
};

// A client connected to a raw broker that has already heard from it, so the
// broker can address it.
struct Connected {
  RawBroker broker;
  TZMQClientProtocol client;
  // The client must send first: a Router cannot address a Dealer until it has received from it,
  // and the hello sets the broker's last sender for Command and Reply.
  Connected() {
    broker.BindAny();
    EXPECT_TRUE(client.Connect(broker.Endpoint(), "", TZSocketType::Dealer));
    PZMessage hello = Message({"hello"});
    client.Send("svc", hello);
    EXPECT_EQ(broker.Receive(), (Frames{"", "\x05", "svc", "hello"}));
  }
};

TEST(ZMQClientProtocol, ConnectWithoutListenerReturnsAtOnceAndDeliversOnceBrokerBinds) {
  const std::string endpoint = test::FreeEndpoint();
  test::LogLines log;
  TZMQClientProtocol client;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.Connect(endpoint, "", TZSocketType::Dealer));
  // Connect returns without waiting for a listener, well inside ConnectWait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, TZMQProtocol::ConnectWait);
  EXPECT_EQ(client.State(), TZMQState::Connected);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Connecting to broker at " + endpoint,
                                                   "Connected to broker at " + endpoint}));

  // Send takes the message, leaving it null; all three wait in the queue until the broker binds,
  // then arrive in order.
  for (const char* text : {"one", "two", "three"}) {
    PZMessage msg = Message({text});
    client.Send("svc", msg);
    EXPECT_EQ(msg, nullptr);
  }
  RawBroker broker(endpoint);
  for (const char* text : {"one", "two", "three"})
    EXPECT_EQ(broker.Receive(), (Frames{"", "\x05", "svc", text}));
}

TEST(ZMQClientProtocol, RequestTravelsAsDelimiterCommandServicePayloadChecksum) {
  RawBroker broker;
  broker.BindAny();
  TZMQClientProtocol client;
  ASSERT_TRUE(client.Connect(broker.Endpoint(), "", TZSocketType::Dealer));
  struct Case {
    std::string service, payload;
  };
  // Cases: a named service, an empty service name, and a UTF-8 service with an empty payload.
  // Empty values still get their own frame, so there are always six frames, identity included. The
  // checksum covers command byte, service and payload, not the delimiter.
  for (const Case& c : {Case{"test", "record"}, Case{"", "record"}, Case{"dienst-ü", ""}}) {
    PZMessage msg = Message({c.payload});
    client.Send(c.service, msg);
    Frames wire = broker.ReceiveRaw();
    ASSERT_EQ(wire.size(), 6u) << "identity + five frames for service '" << c.service << "'";
    wire.erase(wire.begin());
    EXPECT_EQ(wire, (Frames{"", "\x05", c.service, c.payload,
                            LE32(ReferenceMurmur2A("\x05" + c.service + c.payload))}));
  }
}

TEST(ZMQClientProtocol, BrokerCommandsReachTheirPlaces) {
  Connected c;
  Deliveries seen;
  c.client.SetOnRecv(seen.Handler());

  // Command 1 carries the client id and command 2 carries nothing; neither reaches the handler.
  // Commands 9 and 5 carry a service and then payload frames, so exactly two deliveries are
  // expected.
  c.broker.Command(1, {"client-42"});
  c.broker.Command(2);
  c.broker.Command(9, {"svc-a", "x", "y"});
  c.broker.Command(5, {"svc-b"});
  ASSERT_TRUE(WaitUntil([&] { return seen.Count() == 2; }));
  EXPECT_EQ(c.client.SelfId(), "client-42");
  // Identity and heartbeat stay in the protocol; the command value is not
  // passed on.
  auto items = seen.Items();
  EXPECT_EQ(items[0].Service, "svc-a");
  EXPECT_EQ(items[0].Rest, (Frames{"x", "y"}));
  EXPECT_EQ(items[1].Service, "svc-b");
  EXPECT_TRUE(items[1].Rest.empty());

  // Without a handler application messages are dropped quietly.
  c.client.SetOnRecv(nullptr);
  c.broker.Command(9, {"dropped"});
  c.broker.Command(2);
  // Gives the protocol thread time to drop "dropped" before a handler is installed again;
  // otherwise it could reach the new handler and spoil the count of three.
  std::this_thread::sleep_for(50ms);
  c.client.SetOnRecv(seen.Handler());
  c.broker.Command(9, {"svc-c"});
  ASSERT_TRUE(WaitUntil([&] { return seen.Count() == 3; }));
  EXPECT_EQ(seen.Items()[2].Service, "svc-c");
  EXPECT_EQ(c.client.State(), TZMQState::Connected);
}

TEST(ZMQClientProtocol, BadInputDropsThatMessageOnly) {
  test::LogLines log;
  Connected c;
  Deliveries seen;
  auto record = seen.Handler();
  // The handler throws for "boom"; the protocol logs the exception and keeps delivering later
  // messages.
  c.client.SetOnRecv([&](const std::string& AService, TZMessage& AMsg) {
    if (AService == "boom") throw std::runtime_error("handler failed");
    record(AService, AMsg);
  });
  c.broker.Command(9, {"boom"});
  // Reply adds a valid checksum, so this message fails only because its command frame is longer
  // than one byte.
  c.broker.Reply({"", "two-byte command"});  // not a 1-byte command frame
  c.broker.Command(9, {"after"});
  ASSERT_TRUE(WaitUntil([&] { return seen.Count() == 1; }));
  EXPECT_EQ(seen.Items()[0].Service, "after");
  EXPECT_EQ(c.client.State(), TZMQState::Connected);
  EXPECT_TRUE(log.Has("Error! Exception [handler failed]"));
  EXPECT_TRUE(log.Has("Error! Recv exception [Unexpected frame in ZMQ message.]"));
}

TEST(ZMQClientProtocol, SendOfEmptyMessageLeavesItWithCaller) {
  TZMQClientProtocol client;
  PZMessage empty = TZMessage::Create();
  // The cast reaches the base Send, which takes only a message. An empty message is not taken: the
  // caller keeps it and nothing is queued.
  static_cast<TZMQProtocol&>(client).Send(empty);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(client.Backlog(), 0u);
}

}  // namespace
}  // namespace wisp
