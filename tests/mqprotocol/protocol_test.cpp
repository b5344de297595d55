/*
 * Tests the base protocol through Probe, which records each hook call, against a raw Router broker
 * or a raw Dealer client. DealerSetup connects a Dealer and sends one message first, so the broker
 * can address its replies. The tests cover last errors, unwrapping of routing frames, reconnecting
 * after a disconnect command, heartbeat liveness, a bounded backlog while no broker listens, the
 * worker pool, a Curve-secured Router with a certificate file, and failed Bind and Connect. The
 * protocol works on its own thread, so state is watched through WaitUntil.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "ProtocolKit.h"
#include "mq/ZMQ.Certificate.h"

namespace wisp {
namespace {

using namespace std::chrono_literals;
using test::Frames;
using test::LE32;
using test::Message;
using test::Probe;
using test::RawBroker;
using test::RawPeer;
using test::ReferenceMurmur2A;
using test::WaitUntil;

using ProtocolProbe = Probe<TZMQProtocol>;

// A plain Dealer protocol connected to a raw broker that has heard from it.
struct DealerSetup {
  RawBroker broker;
  ProtocolProbe protocol;
  // Arguments pass unchanged to the protocol in the same order as the four-argument constructor
  // used elsewhere: heartbeats, routing frames, pool, worker count.
  explicit DealerSetup(bool AHeartbeats = false, bool ARoutingFrames = false, bool APool = false,
                       int32_t AWorkers = 0)
      : protocol(AHeartbeats, ARoutingFrames, APool, AWorkers) {
    broker.BindAny();
    EXPECT_TRUE(protocol.Connect(broker.Endpoint(), "", TZSocketType::Dealer));
    PZMessage hello = Message({"hello"});
    protocol.Send(hello);
    // A plain protocol message carries only a delimiter before the payload: no command byte and no
    // service, unlike the client protocol.
    EXPECT_EQ(broker.Receive(), (Frames{"", "hello"}));
  }
};

TEST(ZMQProtocol, NextMessageIdCountsFromOne) {
  TZMQProtocol protocol(false, false, false, 0);
  // Ids start at 1, not 0, and rise by one per call.
  EXPECT_EQ(protocol.NextMessageId(), 1);
  EXPECT_EQ(protocol.NextMessageId(), 2);
  EXPECT_EQ(protocol.NextMessageId(), 3);
}

TEST(ZMQProtocol, MalformedDealerMessageSetsLastError5) {
  DealerSetup s;
  // With no traffic the last poll timed out.
  ASSERT_TRUE(WaitUntil([&] { return s.protocol.LastError() == ZMQError::PollTimeout; }));
  // One frame with no delimiter is malformed for a Dealer. ErrorsSeen records LastError at each
  // DoIdle, so the malformed value is caught even if a later poll timeout replaces it.
  s.broker.Reply({"lonely"});
  ASSERT_TRUE(WaitUntil([&] { return s.protocol.ErrorsSeen().count(ZMQError::Malformed) == 1; }));
  EXPECT_EQ(s.protocol.RecvCount(), 0u);
  EXPECT_EQ(s.protocol.State(), TZMQState::Connected);
}

TEST(ZMQProtocol, ReplyRoutingFramesAreUnwrappedBeforeDoRecv) {
  DealerSetup s(false, true);
  // With routing frames on, the frames after the command are routing id, empty delimiter and
  // payload. A message with fewer than two frames there is dropped. In the one that is kept, both
  // the id and the delimiter are removed before DoRecv.
  s.broker.Command(9, {"only"});  // fewer than 2 frames: ignored
  s.broker.Command(9, {"client-7", "", "payload"});
  ASSERT_TRUE(WaitUntil([&] { return s.protocol.RecvCount() == 1; }));
  const auto r = s.protocol.Recvs()[0];
  EXPECT_EQ(r.Command, 9);
  EXPECT_TRUE(r.HadRoutingFrame);
  EXPECT_EQ(r.RoutingFrame, "client-7");
  EXPECT_EQ(r.Frames_, (Frames{"payload"}));
}

TEST(ZMQProtocol, DisconnectCommandReconnectsAndDeliversWhatWasQueued) {
  DealerSetup s;
  EXPECT_EQ(s.protocol.Connects.load(), 1);
  const auto commanded = std::chrono::steady_clock::now();
  // Command 3 makes the protocol drop its connection. A message sent while it is not connected
  // stays queued and goes out after the second DoConnected.
  s.broker.Command(3);
  ASSERT_TRUE(WaitUntil([&] { return s.protocol.State() != TZMQState::Connected; }));
  PZMessage meanwhile = Message({"meanwhile"});
  s.protocol.Send(meanwhile);
  // The long wait covers the pause before reconnecting plus the full ConnectWait.
  ASSERT_TRUE(WaitUntil([&] { return s.protocol.Connects.load() == 2; }, 9s));
  // The pause before reconnecting plus the full wait of Connect on the
  // protocol thread.
  EXPECT_GT(std::chrono::steady_clock::now() - commanded, TZMQProtocol::ConnectWait);
  EXPECT_EQ(s.broker.Receive(), (Frames{"", "meanwhile"}));
}

TEST(ZMQProtocol, OnlyHeartbeatsMakeASilentBrokerCountAsLost) {
  RawBroker broker;
  broker.BindAny();
  test::LogLines log;
  // Both protocols use the same silent broker; only the first has heartbeats on.
  ProtocolProbe watching(true, false, false, 0);
  ProtocolProbe trusting(false, false, false, 0);
  ASSERT_TRUE(watching.Connect(broker.Endpoint(), "", TZSocketType::Dealer));
  ASSERT_TRUE(trusting.Connect(broker.Endpoint(), "", TZSocketType::Dealer));
  // The broker never sends a heartbeat: after the liveness time-out the
  // watching one starts over.
  ASSERT_TRUE(WaitUntil([&] { return watching.State() == TZMQState::Connect; }, 8s));
  EXPECT_TRUE(log.Has("Error! Disconnected from broker - retrying"));
  // DoHeartbeat runs at least once before the watching protocol gives up and returns to Connect.
  EXPECT_GE(watching.Heartbeats_.load(), 1);
  EXPECT_EQ(trusting.Heartbeats_.load(), 0);
  EXPECT_EQ(trusting.Connects.load(), 1);
  EXPECT_EQ(trusting.State(), TZMQState::Connected);
}

TEST(ZMQProtocol, PublicDisconnectClosesOnProtocolThreadAndKeepsQueue) {
  DealerSetup s;
  // Disconnect finishes before it returns, leaving state Idle. Later sends stay in Backlog until
  // Connect is called again.
  s.protocol.Disconnect();
  EXPECT_EQ(s.protocol.State(), TZMQState::Idle);
  PZMessage later = Message({"later"});
  s.protocol.Send(later);
  EXPECT_FALSE(s.broker.Readable(100));
  EXPECT_EQ(s.protocol.Backlog(), 1u);
  ASSERT_TRUE(s.protocol.Connect(s.broker.Endpoint(), "", TZSocketType::Dealer));
  EXPECT_EQ(s.broker.Receive(), (Frames{"", "later"}));
}

TEST(ZMQProtocol, AbsentBrokerNeverBlocksCallerAndBoundsBacklog) {
  const std::string endpoint = test::FreeEndpoint();
  TZMQProtocol protocol(false, false, false, 0);
  protocol.SetMaxBacklog(100);
  ASSERT_TRUE(protocol.Connect(endpoint, "", TZSocketType::Dealer));
  // Far more than the socket's high-water mark and the backlog together.
  constexpr int N = 30000;
  // No broker listens, so Send must not block. Messages beyond the socket's high-water mark plus
  // the backlog of 100 are dropped and counted.
  for (int i = 0; i < N; ++i) {
    PZMessage msg = Message({std::to_string(i)});
    protocol.Send(msg);
  }
  EXPECT_GT(protocol.DroppedCount(), 0u);
  EXPECT_LE(protocol.Backlog(), 100u);

  RawBroker broker(endpoint);
  int received = 0, last = -1;
  bool ordered = true;
  // The loop ends once the broker stays quiet for 500 ms. Receive strips identity and checksum, so
  // at(1) is the payload after the delimiter.
  while (broker.Readable(500)) {
    const Frames frames = broker.Receive();
    const int n = std::stoi(frames.at(1));
    ordered = ordered && n > last;
    last = n;
    ++received;
  }
  EXPECT_TRUE(ordered);
  EXPECT_GE(received, 100);
  // Each message either arrived or was counted as dropped. Rising numbers show that dropping never
  // reorders what is kept.
  EXPECT_EQ(uint64_t(received) + protocol.DroppedCount(), uint64_t(N));
  EXPECT_EQ(protocol.Backlog(), 0u);
}

TEST(ZMQProtocolPool, WorkerCount) {
  struct Case {
    int32_t asked;
    unsigned processors;
    int expected;
  };
  // With 0 asked, the processor count is used, but never fewer than 2: 0 or 1 processors give 2,
  // and 6 give 6. One asked worker becomes 2. Three asked stay 3 whatever the processor count.
  for (const Case& c : {Case{0, 1, 2}, Case{0, 0, 2}, Case{0, 6, 6}, Case{1, 8, 2}, Case{3, 1, 3}})
    EXPECT_EQ(TZMQProtocol::WorkerCount(c.asked, c.processors), c.expected)
        << c.asked << " asked on " << c.processors << " processors";
  TZMQProtocol pool(false, false, true, 0);
  EXPECT_EQ(pool.PollThreadCount(),
            size_t(TZMQProtocol::WorkerCount(0, std::thread::hardware_concurrency())));
}

TEST(ZMQProtocolPool, WorkersRunDoRecvAndAFailedOneIsReplaced) {
  test::LogLines log;
  DealerSetup s(false, false, true, 2);
  ASSERT_EQ(s.protocol.PollThreadCount(), 2u);
  // DoRecv throws for command 7, killing the worker that handles it.
  s.protocol.FailOn = 7;
  s.broker.Command(9, {"a"});
  ASSERT_TRUE(WaitUntil([&] { return s.protocol.RecvCount() == 1; }));
  const auto first = s.protocol.Recvs()[0];
  EXPECT_EQ(first.Frames_, (Frames{"a"}));
  // DoRecv ran on a pool worker, not on the thread that runs DoIdle.
  EXPECT_NE(first.Thread, s.protocol.IdleThread());

  s.broker.Command(7);
  ASSERT_TRUE(log.WaitFor("Error! Exception [hook failed]"));
  // Round-robin over the workers: two threads keep answering after the
  // failure only if the failed worker got a successor.
  const size_t before = s.protocol.RecvCount();
  std::set<std::thread::id> threads;
  // Each try sends another message and collects the distinct threads that handled messages since
  // the failure; two threads mean both workers are alive.
  ASSERT_TRUE(WaitUntil([&] {
    s.broker.Command(9, {"b"});
    std::this_thread::sleep_for(5ms);
    threads.clear();
    const auto recvs = s.protocol.Recvs();
    for (size_t i = before; i < recvs.size(); ++i) threads.insert(recvs[i].Thread);
    return threads.size() == 2;
  }));
  EXPECT_EQ(s.protocol.PollThreadCount(), 2u);
}

// The broker side: our own protocol bound as a Curve-secured Router, a raw
// libzmq Dealer as the client.
TEST(ZMQProtocol, CurveRouterServesCurveClient) {
  // The certificate is the file "cert" beside the test executable, found through /proc/self/exe.
  // Both files are removed first, so round 0 must create them and round 1 must reuse the same key.
  const std::string cert =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/cert";
  std::filesystem::remove(cert);
  std::filesystem::remove(cert + "_secret");
  const std::string endpoint = test::FreeEndpoint();
  std::string serverKey;
  for (int round = 0; round < 2; ++round) {  // creates the certificate, then reuses it
    test::LogLines log;
    ProtocolProbe broker(false, false, false, 0);
    // The last argument turns on Curve, loading or creating the certificate.
    ASSERT_TRUE(broker.Bind(endpoint, TZSocketType::Router, true));
    ASSERT_TRUE(std::filesystem::exists(cert));
    EXPECT_EQ(log.Has("Certificate created"), round == 0);
    EXPECT_TRUE(log.Has("Broker is active at " + endpoint));
    const std::string key = TZCertificate(cert).PublicTxt();
    if (round == 0) serverKey = key;
    EXPECT_EQ(key, serverKey);

    RawPeer client(ZMQ_DEALER);
    char pub[41], sec[41];
    ASSERT_EQ(zmq_curve_keypair(pub, sec), 0);
    // The client uses a fresh keypair and the server's public key, 40 characters of Z85 each.
    zmq_setsockopt(client.Socket(), ZMQ_CURVE_SERVERKEY, serverKey.c_str(), 40);
    zmq_setsockopt(client.Socket(), ZMQ_CURVE_PUBLICKEY, pub, 40);
    zmq_setsockopt(client.Socket(), ZMQ_CURVE_SECRETKEY, sec, 40);
    client.Connect(endpoint);
    const std::string request = std::string("\x09") + "ping";
    client.Send({"", "\x09", "ping", LE32(ReferenceMurmur2A(request))});

    ASSERT_TRUE(WaitUntil([&] { return broker.RecvCount() == 1; }));
    const auto r = broker.Recvs()[0];
    EXPECT_EQ(r.Command, 9);
    EXPECT_EQ(r.Frames_, (Frames{"ping"}));
    ASSERT_TRUE(r.HadRoutingFrame);

    PZMessage reply = Message({"pong"});
    PZFrame routing = TZFrame::Create(r.RoutingFrame.data(), int(r.RoutingFrame.size()));
    // Send takes the routing frame as well, leaving it null. The client sees delimiter, payload,
    // and a checksum over the payload alone.
    broker.Send(reply, routing);
    EXPECT_EQ(routing, nullptr);
    EXPECT_EQ(client.Receive(), (Frames{"", "pong", LE32(ReferenceMurmur2A("pong"))}));
  }
  std::filesystem::remove(cert);
  std::filesystem::remove(cert + "_secret");
}

TEST(ZMQProtocol, FailedBindOrConnectLeavesProtocolIdleAndUsable) {
  RawBroker taken;
  taken.BindAny();
  // A certificate file of its own: the one beside the executable belongs to
  // the test of the default place, which may run at the same time.
  const std::string cert = (std::filesystem::temp_directory_path() /
                            ("wisp-bad-cert-" + std::to_string(::getpid()))).string();
  std::filesystem::remove(cert + "_secret");
  // The JSON gives "curve" as a string, not an object, so loading the certificate fails.
  std::ofstream(cert) << "{\"curve\": \"not an object\"}";

  test::LogLines log;
  TZMQProtocol protocol(false, false, false, 0);
  protocol.SetCertificateFile(cert);
  // The endpoint is already bound by the raw broker, so Bind fails and logs.
  EXPECT_FALSE(protocol.Bind(taken.Endpoint(), TZSocketType::Router, false));
  EXPECT_TRUE(log.Has("Error! Unable to start broker at " + taken.Endpoint()));
  EXPECT_FALSE(protocol.Connect("nonsense", "", TZSocketType::Dealer));
  EXPECT_TRUE(log.Has("Error! Unable to connect to broker at nonsense"));
  // An unreadable certificate fails that one request, not the thread.
  EXPECT_FALSE(protocol.Bind("tcp://127.0.0.1:*", TZSocketType::Router, true));
  EXPECT_TRUE(log.Has("Error! Exception [Unable to load certificate from file " + cert + ".]"));
  EXPECT_EQ(protocol.State(), TZMQState::Idle);
  std::filesystem::remove(cert);

  // A broker key of the wrong length is refused, not read past its end.
  EXPECT_FALSE(protocol.Connect(taken.Endpoint(), std::string(39, 'k'), TZSocketType::Dealer));
  EXPECT_TRUE(log.Has("Error! Exception [Curve key text must be 40 characters of Z85, not 39.]"));
  EXPECT_EQ(protocol.State(), TZMQState::Idle);

  // After all these failures the same protocol still connects and delivers.
  EXPECT_TRUE(protocol.Connect(taken.Endpoint(), "", TZSocketType::Dealer));
  PZMessage msg = Message({"still alive"});
  protocol.Send(msg);
  EXPECT_EQ(taken.Receive(), (Frames{"", "still alive"}));
}

}  // namespace
}  // namespace wisp
