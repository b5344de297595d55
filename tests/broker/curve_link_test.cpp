// The Curve link end to end: the built broker with --curve and --allow, the
// cloud logger and independent libzmq peers on loopback, and the bytes on
// the wire.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "cloudlogging/x.CloudLogging.h"
#include "mq/ZMQ.Certificate.h"
#include "mq/ZMQ.Shared.h"
#include "rtl/MessageManager.h"
#include "tests/broker/BrokerKit.h"
#include "tests/broker/ProcessKit.h"
#include "tests/broker/StoreKit.h"
#include "tests/support/Wait.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;
using namespace std::chrono_literals;

// Builds the loopback endpoint text for a port.
std::string Endpoint(int APort) { return "tcp://127.0.0.1:" + std::to_string(APort); }

std::string PrintKey(const std::string& ADataFolder) {
  // The first run with an empty data folder makes the broker's certificate there. Later runs print
  // the same stored public key.
  TChildProcess print(WISP_BROKER_EXE, {"--data", ADataFolder, "--print-key"});
  EXPECT_EQ(print.Wait(), 0) << print.Output();
  std::string key = print.Output();
  while (!key.empty() && key.back() == '\n') key.pop_back();
  return key;
}

std::unique_ptr<TChildProcess> StartCurveBroker(const std::string& AEndpoint,
                                                const std::string& ADataFolder,
                                                std::vector<std::string> AMore = {}) {
  // Extra options such as --allow are appended after the fixed Curve options.
  std::vector<std::string> args{"--endpoint", AEndpoint, "--no-db", "--no-http", "--curve",
                                "--data", ADataFolder};
  args.insert(args.end(), AMore.begin(), AMore.end());
  auto broker = std::make_unique<TChildProcess>(WISP_BROKER_EXE, args);
  EXPECT_TRUE(broker->WaitFor("-- wisp-broker listening at " + AEndpoint)) << broker->Output();
  return broker;
}

struct TKeyPair {
  std::string Public, Secret;
};

TKeyPair NewKeyPair() {
  // zmq_curve_keypair writes each key as 40 Z85 characters plus a terminating null, hence 41
  // bytes.
  char pub[41] = {}, sec[41] = {};
  EXPECT_EQ(zmq_curve_keypair(pub, sec), 0);
  return {pub, sec};
}

// A client made with plain libzmq calls and its own key pair.
class TRawCurveClient {
 public:
  TRawCurveClient(const std::string& AEndpoint, const std::string& AServerKey,
                  const TKeyPair& AKeys)
      : FPeer(ZMQ_DEALER) {
    // The server key and this client's key pair must be set before Connect for the socket to use
    // the Curve handshake. 40 is the length of the Z85 text form.
    zmq_setsockopt(FPeer.Socket(), ZMQ_CURVE_SERVERKEY, AServerKey.data(), 40);
    zmq_setsockopt(FPeer.Socket(), ZMQ_CURVE_PUBLICKEY, AKeys.Public.data(), 40);
    zmq_setsockopt(FPeer.Socket(), ZMQ_CURVE_SECRETKEY, AKeys.Secret.data(), 40);
    FPeer.Connect(AEndpoint);
  }
  void SendRecord(const TgoLogMessageProtocol& ARecord) {
    Frames frames{std::string(1, '\x05'), "test", ToString(rtl::ProtocolBuffer::Encode(ARecord))};
    // The checksum covers the command byte, service and record only. It is computed before the
    // empty delimiter is put in front, matching the frames the protocol test checks.
    std::string covered;
    for (const std::string& frame : frames) covered += frame;
    frames.insert(frames.begin(), std::string());
    frames.push_back(wisp::test::LE32(wisp::test::ReferenceMurmur2A(covered)));
    FPeer.Send(frames);
  }
  Frames Receive() { return FPeer.Receive(); }

 private:
  wisp::test::RawPeer FPeer;
};

// Lines the message-queue layer broadcasts, while it lives.
class TZMQLines {
 public:
  TZMQLines() {
    // The callback appends under the lock because All and Count read the same list from the test.
    FId = rtl::TMessageManager::DefaultManager().SubscribeToMessage<TZMQLogMessage>(
        [this](rtl::TObject*, const TZMQLogMessage& AMessage) {
          std::lock_guard lock(FLock);
          FLines.push_back(AMessage.Text());
        });
  }
  // Unsubscribes so the callback can no longer reach a destroyed object.
  ~TZMQLines() { rtl::TMessageManager::DefaultManager().Unsubscribe(FId); }
  std::string All() {
    std::lock_guard lock(FLock);
    std::string text;
    for (const auto& line : FLines) text += line + "\n";
    return text;
  }
  int Count(const std::string& APart) {
    std::lock_guard lock(FLock);
    int n = 0;
    // Counts lines containing APart, not occurrences; a line mentioning it twice counts once.
    for (const auto& line : FLines) n += line.find(APart) != std::string::npos;
    return n;
  }

 private:
  std::mutex FLock;
  std::vector<std::string> FLines;
  int FId = 0;
};

// Forwards one TCP connection to ATarget and keeps every byte both ways.
class TRelay {
 public:
  explicit TRelay(int ATargetPort) : FTargetPort(ATargetPort) {
    FListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // The zero-initialized address leaves port 0, so the system picks a free port, which
    // getsockname reads back. A backlog of 1 suits the single connection relayed.
    if (bind(FListen, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(FListen, 1) != 0)
      throw std::runtime_error("relay listen");
    getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size);
    FPort = ntohs(address.sin_port);
    // Started last, after FPort is known and every member is initialized.
    FThread = std::thread([this] { Run(); });
  }
  ~TRelay() {
    // Run checks FStop at least every 50 ms in both loops, so the join returns soon after this.
    FStop = true;
    FThread.join();
    close(FListen);
  }
  int Port() const { return FPort; }
  std::string Captured() {
    std::lock_guard lock(FLock);
    return FBytes;
  }

 private:
  void Run() {
    pollfd accepting{FListen, POLLIN, 0};
    // Polls in 50 ms steps while waiting for the one connection, so a stop request is noticed even
    // if nobody connects.
    while (!FStop && poll(&accepting, 1, 50) <= 0) {}
    if (FStop) return;
    const int client = accept(FListen, nullptr, nullptr);
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(FTargetPort));
    // If the target cannot be reached, both ends are closed and the relay carries nothing.
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      close(client);
      close(server);
      return;
    }
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[65536];
    while (!FStop) {
      if (poll(ends, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        // POLLHUP is included so a closed end is read: the read returns 0 and stops the relay.
        if ((ends[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        const ssize_t n = read(ends[i].fd, buffer, sizeof(buffer));
        if (n <= 0) {
          FStop = true;
          break;
        }
        {
          std::lock_guard lock(FLock);
          // Both directions go into one string in the order read, so Captured holds everything
          // that crossed the wire.
          FBytes.append(buffer, size_t(n));
        }
        // A short write to the other end also stops the relay.
        if (write(ends[1 - i].fd, buffer, size_t(n)) != n) FStop = true;
      }
    }
    close(client);
    close(server);
  }

  int FTargetPort;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::string FBytes;
  std::thread FThread;
};

TEST(CurveLink, TheBrokerKeepsItsCertificateWithAPrivateSecret) {
  TTempDir data;
  const std::string key = PrintKey(data.File(""));
  EXPECT_TRUE(IsCurveKeyText(key)) << key;
  EXPECT_EQ(PrintKey(data.File("")), key);  // made once, then kept
  struct stat secret {};
  ASSERT_EQ(stat(data.File("broker.cert_secret").c_str(), &secret), 0);
  // The secret half must be readable only by its owner, and the public certificate holds the same
  // key the broker printed.
  EXPECT_EQ(secret.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadPublicKey(data.File("broker.cert")), key);
}

TEST(CurveLink, TheRightKeyDeliversAWrongOneWaitsAndAPlainClientIsShutOut) {
  TTempDir data;
  const std::string key = PrintKey(data.File(""));
  const int port = FreePort();
  auto broker = StartCurveBroker(Endpoint(port), data.File(""));

  TRawClient plain(Endpoint(port));
  plain.SendRecord("test", LogRecord("from a plain client"));

  TZMQLines lines;
  TgoCloudLogger logger;
  logger.SetCertificateFile(data.File("client/client.cert"));
  logger.SetBroker(Endpoint(port), NewKeyPair().Public);  // somebody else's key
  logger.Send("test", "sent with the wrong key", TgoLogLevel::Warning, 0, {}, "TProbe", {});
  // The logger has a random server key, so the broker's handshake fails and the message layer
  // reports it.
  EXPECT_TRUE(WaitUntil([&] { return lines.Count("refused the secure handshake") > 0; }, 20s))
      << lines.All();
  std::this_thread::sleep_for(6s);  // past one reconnection
  // The refused message is kept in the logger's backlog rather than dropped.
  EXPECT_EQ(logger.Backlog(), 1u);
  // Still one report after reconnection, so a repeated refusal is reported only once.
  EXPECT_EQ(lines.Count("refused the secure handshake"), 1);

  // With the right server key, the backlog is delivered.
  logger.SetBroker(Endpoint(port), key);
  EXPECT_TRUE(broker->WaitFor("sent with the wrong key")) << broker->Output();
  // Checked after the Curve message arrived, so the plain client had time to get through had it
  // been let in.
  EXPECT_FALSE(broker->Printed("from a plain client")) << broker->Output();
  // The client's own key pair was made on first use, its secret private.
  struct stat secret {};
  ASSERT_EQ(stat(data.File("client/client.cert_secret").c_str(), &secret), 0);
  EXPECT_EQ(secret.st_mode & 0777, 0600u);
}

TEST(CurveLink, AnIndependentPeerTalksToTheBrokerAndTheWireShowsNoText) {
  TTempDir data;
  const std::string key = PrintKey(data.File(""));
  const int port = FreePort();
  auto broker = StartCurveBroker(Endpoint(port), data.File(""));
  // The client connects through the relay, so every byte between it and the broker is captured.
  TRelay relay(port);

  TRawCurveClient client(Endpoint(relay.Port()), key, NewKeyPair());
  client.SendRecord(LogRecord("a record nobody else may read"));
  ASSERT_TRUE(broker->WaitFor("probe#1: a record nobody else may read")) << broker->Output();
  broker->WriteLine("cmd a command nobody else may read");
  const Frames command = client.Receive();
  ASSERT_GE(command.size(), 4u);
  const std::string payload = command[3];  // delimiter, command, service, payload
  ASSERT_FALSE(payload.empty());

  const std::string wire = relay.Captured();
  // Some traffic crossed the wire, yet neither the record text nor the command payload appears in
  // it as sent.
  EXPECT_GT(wire.size(), payload.size());
  EXPECT_EQ(wire.find("a record nobody else may read"), std::string::npos);
  EXPECT_EQ(wire.find(payload), std::string::npos);
  // The service name travels in its own frame, so its absence shows the frames themselves are
  // encrypted.
  EXPECT_EQ(wire.find("test"), std::string::npos);
}

TEST(CurveLink, AllowAdmitsKnownKeysKeepsTheirNumbersAndReportsOthersOnce) {
  TTempDir data;
  std::filesystem::create_directories(data.File("allow"));
  const std::string key = PrintKey(data.File(""));
  const TKeyPair known = NewKeyPair(), unknown = NewKeyPair();
  // A .key file holds the bare public key. The .cert file written for the SIGHUP step holds it
  // inside JSON, and the broker reads both forms.
  WriteFile(data.File("allow/known.key"), known.Public + "\n");
  const int port = FreePort();
  auto broker = StartCurveBroker(Endpoint(port), data.File(""), {"--allow", data.File("allow")});
  // Only the key of the known client is in the folder at start.
  EXPECT_TRUE(broker->WaitFor("1 client key(s) admitted")) << broker->Output();

  {
    TRawCurveClient stranger(Endpoint(port), key, unknown);
    stranger.SendRecord(LogRecord("from a stranger"));
    EXPECT_TRUE(broker->WaitFor("!! refused a client with the key " + unknown.Public))
        << broker->Output();
    // Keeps the stranger's socket open for a while, so a repeated refusal would have time to show
    // up before the check that it is printed once.
    std::this_thread::sleep_for(500ms);
  }
  {
    TRawCurveClient first(Endpoint(port), key, known);
    first.SendRecord(LogRecord("first connection"));
    // The refused stranger never became a client, so the known key's first connection is #1.
    ASSERT_TRUE(broker->WaitFor("probe#1: first connection")) << broker->Output();
  }
  // A new socket with the same key is still #1, and no "client #2" appears.
  TRawCurveClient again(Endpoint(port), key, known);
  again.SendRecord(LogRecord("second connection"));
  EXPECT_TRUE(broker->WaitFor("probe#1: second connection")) << broker->Output();
  EXPECT_FALSE(broker->Printed("from a stranger"));
  EXPECT_FALSE(broker->Printed("client #2"));
  const std::string output = broker->Output();
  const std::string refused = "refused a client with the key " + unknown.Public;
  // The first and last positions match only when the refusal appears once, and the earlier wait
  // proved it appears.
  EXPECT_EQ(output.find(refused), output.rfind(refused)) << output;

  // SIGHUP reads the folder again: the stranger's key is admitted now.
  WriteFile(data.File("allow/stranger.cert"),
            "{\"curve\": {\"public-key\": \"" + unknown.Public + "\"}}");
  // SIGHUP makes the broker read the allow folder again.
  broker->Signal(SIGHUP);
  EXPECT_TRUE(broker->WaitFor("2 client key(s) admitted")) << broker->Output();
  TgoLogMessageProtocol later = LogRecord("admitted after the reload");
  later.ProcessId = 78;
  TRawCurveClient admitted(Endpoint(port), key, unknown);
  admitted.SendRecord(later);
  EXPECT_TRUE(broker->WaitFor("admitted after the reload")) << broker->Output();
}

}  // namespace
}  // namespace wisp::broker
