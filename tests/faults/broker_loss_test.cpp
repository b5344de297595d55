// The broker goes away while the application logs: it dies and comes back on
// the same port, or it is not there at all. Callers never wait for it, what
// the backlog bound keeps arrives once and in order, and what it cannot keep
// is counted as dropped, exactly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <thread>

#include "tests/cloudlogging/CloudKit.h"

namespace wisp::test {
namespace {

using namespace std::chrono_literals;

int PortOf(const std::string& AEndpoint) {
  return std::stoi(AEndpoint.substr(AEndpoint.rfind(':') + 1));
}

// Waits for one TCP connection attempt on 127.0.0.1:APort with a plain
// listening socket. A Dealer that tries the port again has noticed that its
// peer is gone: messages handed to its socket from then on wait in the
// socket's queue instead of travelling down a connection that is already
// dead.
bool SawReconnectAttempt(int APort) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return false;
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(APort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool seen = false;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      listen(listener, 4) == 0) {
    pollfd item{listener, POLLIN, 0};
    if (poll(&item, 1, 10000) == 1) {
      const int accepted = accept(listener, nullptr, nullptr);
      seen = accepted >= 0;
      if (accepted >= 0) close(accepted);
    }
  }
  close(listener);
  return seen;
}

// The numbers of the records that arrive, in arrival order, until ACount
// have come.
std::vector<int> Numbers(TLogBroker& ABroker, size_t ACount) {
  std::vector<int> numbers;
  while (numbers.size() < ACount) numbers.push_back(std::stoi(ABroker.Next().Record.MessageText));
  return numbers;
}

std::vector<int> Range(int AFirst, int ALast) {
  std::vector<int> all;
  for (int i = AFirst; i <= ALast; ++i) all.push_back(i);
  return all;
}

class BrokerLossTest : public CloudTest {};

TEST_F(BrokerLossTest, BrokerRestartLosesNothingTheBoundKeepsAndCountsTheRest) {
  const std::string endpoint = FreeEndpoint();
  auto first = std::make_unique<TLogBroker>(endpoint);
  CloudLog::Connect(endpoint, "svc");
  ASSERT_EQ(first->Next().Record.MessageText, "connected");
  TgoCloudLogger* logger = CloudLog::Logger();
  ASSERT_NE(logger, nullptr);
  constexpr int Bound = 50;
  logger->SetMaxBacklog(Bound);

  int sent = 0;
  auto send = [&](int ACount) {
    for (int i = 0; i < ACount; ++i) CloudLog::Send(std::to_string(++sent), TgoLogLevel::Warning);
  };
  // While the broker is there: never more at once than the bound holds.
  auto sendPaced = [&](int ACount) {
    for (int done = 0; done < ACount; done += Bound) {
      send(std::min(Bound, ACount - done));
      ASSERT_TRUE(WaitUntil([&] { return logger->Backlog() == 0; }));
    }
  };
  sendPaced(200);
  ASSERT_EQ(Numbers(*first, 200), Range(1, 200));
  ASSERT_EQ(logger->DroppedCount(), 0u);

  // The broker dies; the client notices and tries again and again.
  first.reset();
  ASSERT_TRUE(SawReconnectAttempt(PortOf(endpoint)));
  // Far more than the socket's own queue and the backlog take together.
  send(15000);
  const uint64_t dropped = logger->DroppedCount();
  EXPECT_GT(dropped, 0u);
  EXPECT_LE(logger->Backlog(), size_t(Bound));

  // The broker is back on the same port. The first messages of the outage,
  // as many as the bound holds at least, all arrive; the rest arrive in order
  // and none twice, all but exactly the dropped ones.
  TLogBroker second(endpoint);
  const size_t kept = size_t(sent - 200) - size_t(dropped);
  ASSERT_GE(kept, size_t(Bound));
  const std::vector<int> outage = Numbers(second, kept);
  EXPECT_EQ(std::vector<int>(outage.begin(), outage.begin() + Bound), Range(201, 200 + Bound));
  EXPECT_TRUE(std::is_sorted(outage.begin(), outage.end()));
  EXPECT_EQ(std::adjacent_find(outage.begin(), outage.end()), outage.end());
  EXPECT_LE(outage.back(), sent);
  ASSERT_TRUE(WaitUntil([&] { return logger->Backlog() == 0; }));

  // Logging goes on as before, with no further loss.
  const int resumed = sent + 1;
  sendPaced(100);
  EXPECT_EQ(Numbers(second, 100), Range(resumed, sent));
  EXPECT_EQ(logger->DroppedCount(), dropped);
  EXPECT_FALSE(second.Readable(100));
}

TEST_F(BrokerLossTest, FourThreadsLogWithNoBrokerAndNoCallWaits) {
  const std::string endpoint = FreeEndpoint();
  CloudLog::Connect(endpoint, "svc");  // the notice is the first message
  TgoCloudLogger* logger = CloudLog::Logger();
  ASSERT_NE(logger, nullptr);
  logger->SetMaxBacklog(20);

  constexpr int Threads = 4, PerThread = 5000;
  std::atomic<int> returned{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < Threads; ++t)
      threads.emplace_back([t, &returned] {
        for (int i = 0; i < PerThread; ++i) {
          CloudLog::Send(std::to_string(t) + ":" + std::to_string(i), TgoLogLevel::Warning);
          ++returned;
        }
      });
  }
  // Every call came back while nothing listened.
  ASSERT_EQ(returned.load(), Threads * PerThread);
  const uint64_t sent = 1 + uint64_t(Threads) * PerThread;
  const uint64_t dropped = logger->DroppedCount();
  EXPECT_GT(dropped, 0u);

  TLogBroker late(endpoint);
  EXPECT_EQ(late.Next().Record.MessageText, "connected");
  uint64_t delivered = 1;
  std::map<int, int> last;  // per thread: the last number that arrived
  bool ordered = true;
  while (delivered + dropped < sent) {
    const std::string text = late.Next().Record.MessageText;
    const size_t colon = text.find(':');
    const int thread = std::stoi(text.substr(0, colon));
    const int number = std::stoi(text.substr(colon + 1));
    auto [it, fresh] = last.try_emplace(thread, number);
    if (!fresh) {
      ordered = ordered && number > it->second;
      it->second = number;
    }
    ++delivered;
  }
  EXPECT_TRUE(ordered);
  EXPECT_EQ(delivered + logger->DroppedCount(), sent);
  EXPECT_FALSE(late.Readable(100));
  EXPECT_EQ(logger->Backlog(), 0u);
}

TEST_F(BrokerLossTest, ABrokerThatZeroMQGivesUpOnDoesNotCutTheClientOffForGood) {
  // A Curve-secured broker where the client expects a plain one: the
  // handshake fails, and ZeroMQ never tries that connection again.
  const std::string endpoint = FreeEndpoint();
  auto secured = std::make_unique<RawPeer>(ZMQ_ROUTER);
  char publicKey[41], secretKey[41];
  ASSERT_EQ(zmq_curve_keypair(publicKey, secretKey), 0);
  const int on = 1;
  zmq_setsockopt(secured->Socket(), ZMQ_CURVE_SERVER, &on, sizeof(on));
  zmq_setsockopt(secured->Socket(), ZMQ_CURVE_SECRETKEY, secretKey, 40);
  ASSERT_EQ(zmq_bind(secured->Socket(), endpoint.c_str()), 0);

  LogLines log;
  CloudLog::Connect(endpoint, "svc");
  ASSERT_TRUE(log.WaitFor("Error! Connection to broker ended for good - connecting again",
                          std::chrono::seconds(20)));
  TgoCloudLogger* logger = CloudLog::Logger();
  ASSERT_NE(logger, nullptr);

  // The right broker takes the port: the client reaches it, and what it
  // logs from now on arrives.
  secured.reset();
  TLogBroker plain(endpoint);
  CloudLog::Send("after", TgoLogLevel::Warning);
  ASSERT_TRUE(plain.Readable(20000));
  std::string first = plain.Next().Record.MessageText;
  // The notice went to the dead connection, or waited if its end was seen
  // in time.
  if (first == "connected") first = plain.Next().Record.MessageText;
  EXPECT_EQ(first, "after");
  EXPECT_EQ(logger->DroppedCount(), 0u);
}

}  // namespace
}  // namespace wisp::test
