// The built broker against peers that mean harm, over real sockets: a record
// that would nest its renderers to death, a peer with another client's ids,
// floods of big texts, of identities and of frames. The broker stays up,
// within its memory bounds, and keeps serving the clients that behave.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <future>

#include "tests/broker/BrokerKit.h"
#include "tests/broker/ProcessKit.h"
#include "tests/broker/StoreKit.h"
#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/LogStore.h"
#include "tools/wisp-broker/ShownData.h"
#include "tools/wisp-broker/Wire.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set under GCC's sanitizer macros or, through __has_feature, under clang's address or thread
// sanitizer.
#define WISP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WISP_SANITIZED 1
#endif
#endif

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;
using namespace std::chrono_literals;

// The most the broker's resident memory was, in bytes.
size_t PeakResident(pid_t APid) {
  // VmHWM in /proc/<pid>/status is the peak resident size in kB, hence the factor 1024; if the
  // file or the line is missing the result is 0.
  std::ifstream status("/proc/" + std::to_string(APid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// Under the sanitizers the floods are smaller: they check the paths there,
// and memory figures mean nothing.
#ifdef WISP_SANITIZED
constexpr size_t Scale = 8;
#else
// Flood sizes are divided by Scale: 1 normally, 8 under the sanitizers.
constexpr size_t Scale = 1;
#endif

// Under the sanitizers no memory check is made and the arguments are only marked as used.
void ExpectPeakBelow(pid_t APid, size_t ABytes) {
#ifndef WISP_SANITIZED
  EXPECT_LT(PeakResident(APid), ABytes) << "peak resident memory";
#else
  (void)APid;
  (void)ABytes;
#endif
}

// Runs the built broker as a child with a free endpoint and HTTP port, a database in a temporary
// directory and no HTTP token; extra arguments go after these, as with --no-db. Dir, Endpoint and
// HttpPort are declared before Process, so they are set before the constructor uses them.
struct TRunningBroker {
  TTempDir Dir;
  std::string Endpoint = "tcp://127.0.0.1:" + std::to_string(FreePort());
  int HttpPort = FreePort();
  std::unique_ptr<TChildProcess> Process;

  explicit TRunningBroker(std::vector<std::string> AArgs = {}) {
    std::vector<std::string> args{"--endpoint", Endpoint, "--db", Db(),
                                  "--http", "127.0.0.1:" + std::to_string(HttpPort),
                                  "--no-http-token"};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    Process = std::make_unique<TChildProcess>(WISP_BROKER_EXE, args);
  }
  // The same SQLite path serves the running broker and the later reads of its store.
  std::string Db() const { return Dir.File("log.sqlite"); }
  httplib::Client Http() const {
    httplib::Client http("127.0.0.1", HttpPort);
    http.set_read_timeout(30s);
    return http;
  }
  // A behaving client's record goes through and is printed.
  bool Serves(const std::string& AText) {
    TRawClient client(Endpoint);
    client.SendRecord("test", LogRecord(AText));
    // The record reaches the console as a line ending in ": " and its text.
    return Process->WaitFor(": " + AText + "\n", 30s);
  }
};

// ZCompress output as a string, for assigning into Data.
std::string Zipped(const std::string& AText) { return ToString(ZCompress(AText)); }

TEST(BrokerHostilePeers, ARecordNestedTooDeepIsShownAsAnExcerptLiveAndFromTheStore) {
  TRunningBroker broker;
  ASSERT_TRUE(broker.Process->WaitFor("listening at")) << broker.Process->Output();
  TgoLogMessageProtocol poison = LogRecord("poisoned dump");
  poison.DataFormat = DATA_FORMAT_OBJECT;
  // 100000 levels, far past the 256 the broker shows.
  const std::string zipped = Zipped(std::string(100000, '[') + std::string(100000, ']'));
  poison.Data.assign(zipped.begin(), zipped.end());
  TRawClient attacker(broker.Endpoint);
  attacker.SendRecord("test", poison);
  EXPECT_TRUE(broker.Process->WaitFor("nested deeper than 256 levels")) << broker.Process->Output();
  ASSERT_TRUE(broker.Serves("still here"));

  auto http = broker.Http();
  // max is the largest int64 value, and the answer must still be 200.
  const auto recent = http.Get("/api/recent?after=0&max=9223372036854775807");
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->status, 200);
  EXPECT_NE(recent->body.find("nested deeper than 256"), std::string::npos);
  EXPECT_NE(recent->body.find("still here"), std::string::npos);
  // Polls until a search by text finds the stored record with the same excerpt.
  ASSERT_TRUE(WaitUntil([&] {
    const auto stored = http.Get("/api/messages?q=text:poisoned");
    return stored && stored->status == 200 &&
           stored->body.find("nested deeper than 256") != std::string::npos;
  }));
  // SIGTERM must end the broker with status 0 before a second process opens the store.
  broker.Process->Signal(SIGTERM);
  ASSERT_EQ(broker.Process->Wait(), 0);

  // With --query the broker reads the database and prints what matches, which holds the same
  // excerpt as live.
  TChildProcess query(WISP_BROKER_EXE, {"--db", broker.Db(), "--query", "text:poisoned"});
  EXPECT_EQ(query.Wait(), 0);
  EXPECT_NE(query.Output().find("nested deeper than 256 levels"), std::string::npos)
      << query.Output();
}

TEST(BrokerHostilePeers, APeerWithAClientsIdsGetsANumberOfItsOwnAndNoCommandsOfIt) {
  TRunningBroker broker({"--no-db", "--no-http"});
  ASSERT_TRUE(broker.Process->WaitFor("listening at")) << broker.Process->Output();
  // Both raw clients send records with the same ids; the connect line shows pid 77 for both.
  TRawClient owner(broker.Endpoint), impostor(broker.Endpoint);
  owner.SendRecord("test", LogRecord("the owner"));
  ASSERT_TRUE(broker.Process->WaitFor("probe#1: the owner")) << broker.Process->Output();
  // Client id and process id copied from the owner's records.
  impostor.SendRecord("test", LogRecord("the impostor"));
  ASSERT_TRUE(broker.Process->WaitFor("client #2 connected: probe (pid 77), service \"test\" on "
                                      "a new connection; client #1 is marked ended"))
      << broker.Process->Output();
  EXPECT_TRUE(broker.Process->WaitFor("probe#2: the impostor"));

  // "#N cmd ..." sends a command to client N; each peer must receive only its own.
  broker.Process->WriteLine("#1 cmd for the owner");
  broker.Process->WriteLine("#2 cmd for the impostor");
  // Frame 3 of what a peer receives holds the encoded command, whose Args are shown as text.
  const auto commandText = [](const Frames& AFrames) {
    TgoLogCommandProtocol command;
    rtl::ProtocolBuffer::Decode(AFrames.at(3).data(), AFrames.at(3).size(), command);
    return ShowCommandText(command.Args);
  };
  EXPECT_EQ(commandText(owner.Receive()), "for the owner");
  EXPECT_EQ(commandText(impostor.Receive()), "for the impostor");
}

TEST(BrokerHostilePeers, BigTextsStayWithinTheViewersBudgetAndAreStoredWhole) {
  TRunningBroker broker;
  ASSERT_TRUE(broker.Process->WaitFor("listening at")) << broker.Process->Output();
  // 24 MiB per text, 3 MiB under the sanitizers.
  const size_t size = 24 * MiB / Scale;
  {
    TRawClient attacker(broker.Endpoint);
    for (int i = 0; i < 3; ++i)
      attacker.SendRecord("test", LogRecord("big " + std::to_string(i) + std::string(size, '\x01')));
    // The attacker's connection closes at the end of this block, after its last record is printed.
    EXPECT_TRUE(broker.Process->WaitFor("probe#1: big 2", 60s));
  }
  ASSERT_TRUE(broker.Serves("after the big ones"));
  // Four pages at once, each asking for everything.
  std::vector<std::future<size_t>> pages;
  // Four requests for everything run at once; each answer stays below MaxViewerAnswerBytes plus 2
  // MiB, and the broker's peak below 600 MiB.
  for (int i = 0; i < 4; ++i)
    pages.push_back(std::async(std::launch::async, [&] {
      auto http = broker.Http();
      const auto recent = http.Get("/api/recent?after=0&max=100000");
      return recent && recent->status == 200 ? recent->body.size() : size_t(0);
    }));
  for (auto& page : pages) {
    const size_t bytes = page.get();
    EXPECT_GT(bytes, 0u);
    EXPECT_LT(bytes, MaxViewerAnswerBytes + 2 * MiB);
  }
  ExpectPeakBelow(broker.Process->Pid(), 600 * MiB);
  broker.Process->Signal(SIGTERM);
  // The output is taken before Wait, so that a failure prints only its last 20000 bytes.
  const std::string output = broker.Process->Output();
  ASSERT_EQ(broker.Process->Wait(), 0) << output.substr(output.size() - std::min<size_t>(output.size(), 20000));

  // Nothing sent in good faith is lost: the store has every byte.
  TLogStore store(broker.Db(), TLogStore::TMode::Read);
  size_t whole = 0;
  // Counts stored records whose text is longer than size, which only the three big ones are.
  for (const TReceivedRecord& r : store.Find(TLogQuery{}))
    if (r.Record.MessageText.size() > size) ++whole;
  EXPECT_EQ(whole, 3u);
}

TEST(BrokerHostilePeers, AFloodOfIdentitiesIsForgottenOldestFirstAndNamesAreShortened) {
  TRunningBroker broker({"--no-db"});
  ASSERT_TRUE(broker.Process->WaitFor("listening at")) << broker.Process->Output();
  // An app name of 64 KiB, 8 KiB under the sanitizers.
  const std::string name(64 * KiB / Scale, 'n');
  void* context = zmq_ctx_new();
  // 76 more identities than the client table holds.
  const size_t identities = MaxClients + 76;
  TgoLogMessageProtocol record = LogRecord("one of many");
  record.AppName = name;
  // Each identity is a new DEALER socket that sends one record with its own client id and is
  // closed.
  for (size_t i = 0; i < identities; ++i) {
    void* peer = zmq_socket(context, ZMQ_DEALER);
    // A linger of 5 s keeps unsent frames after the close, for zmq_ctx_term to send.
    const int linger = 5000;
    zmq_setsockopt(peer, ZMQ_LINGER, &linger, sizeof(linger));
    zmq_connect(peer, broker.Endpoint.c_str());
    record.ClientID = double(i + 1);
    const std::string payload = ToString(rtl::ProtocolBuffer::Encode(record));
    // An empty delimiter, command 5, the service, the encoded record, then LE32 of Murmur2A over
    // command, service and record.
    const Frames frames{"", "\x05", "test", payload,
                        wisp::test::LE32(wisp::test::ReferenceMurmur2A("\x05test" + payload))};
    for (size_t f = 0; f < frames.size(); ++f)
      zmq_send(peer, frames[f].data(), frames[f].size(), f + 1 < frames.size() ? ZMQ_SNDMORE : 0);
    zmq_close(peer);
  }
  zmq_ctx_term(context);  // waits until every message is out
  // Once the last identity connects, every one before it has been read.
  ASSERT_TRUE(broker.Process->WaitFor("client #" + std::to_string(identities) + " connected", 60s));
  ASSERT_TRUE(broker.Serves("a behaving client"));

  auto http = broker.Http();
  const auto clients = http.Get("/api/clients");
  ASSERT_TRUE(clients);
  ASSERT_EQ(clients->status, 200);
  const auto list = nlohmann::json::parse(clients->body);
  // The list holds MaxClients entries of under 2 KiB each, though every name was 64 KiB; the
  // console never shows a run of twice MaxShownName.
  EXPECT_EQ(list.size(), MaxClients);
  EXPECT_LT(clients->body.size(), MaxClients * 2 * KiB);
  EXPECT_EQ(broker.Process->Output().find(std::string(2 * MaxShownName, 'n')), std::string::npos);
  ExpectPeakBelow(broker.Process->Pid(), 400 * MiB);
}

TEST(BrokerHostilePeers, AMessageOverTheSizeIsDroppedWithoutHoldingItsFrames) {
  // At most 8 MiB per message, printed below as 8388608 bytes.
  TRunningBroker broker({"--no-db", "--no-http", "--max-message-mb", "8"});
  ASSERT_TRUE(broker.Process->WaitFor("listening at")) << broker.Process->Output();
  TRawClient attacker(broker.Endpoint);
  Frames frames{std::string(1, '\x05'), "test"};
  // 30 frames of 6 MiB make 180 MiB; under the sanitizers 30 of 768 KiB still make 22.5 MiB, over
  // the limit either way.
  for (int i = 0; i < 30; ++i) frames.push_back(std::string(6 * MiB / Scale, 'f'));
  attacker.SendFrames(frames);
  EXPECT_TRUE(broker.Process->WaitFor("Message over 8388608 bytes dropped", 60s))
      << broker.Process->Output();
  // The same connection is served again after the drop.
  attacker.SendRecord("test", LogRecord("the same peer, behaving"));
  EXPECT_TRUE(broker.Process->WaitFor("behaving", 30s)) << broker.Process->Output();
  ExpectPeakBelow(broker.Process->Pid(), 300 * MiB);
}

}  // namespace
}  // namespace wisp::broker
