// The viewer's HTTP interface without a browser: history with search terms,
// the live records, commands with their replies, the token and the loopback
// guard, and what a peer on the network may cost it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/broker/BrokerKit.h"
#include "tests/broker/ProcessKit.h"
#include "tests/broker/StoreKit.h"
#include "tools/wisp-broker/Broker.h"
#include "tools/wisp-broker/Options.h"
#include "tools/wisp-broker/StoreWriter.h"
#include "tools/wisp-broker/ViewerServer.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;
using namespace std::chrono_literals;
using TJson = nlohmann::json;

// A plain TCP connection to the viewer, for requests no HTTP client makes.
class TRawHttp {
 public:
  // The connection goes to the loopback address only, and a failed connect throws, so a half-built
  // object never exists.
  explicit TRawHttp(int APort) : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(APort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("connect");
    // A send that the viewer no longer takes ends, instead of blocking the test.
    const timeval limit{2, 0};
    ::setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  // Copying is deleted, so each socket is closed exactly once, by the object that opened it.
  ~TRawHttp() { ::close(FSocket); }
  TRawHttp(const TRawHttp&) = delete;
  TRawHttp& operator=(const TRawHttp&) = delete;

  // MSG_NOSIGNAL makes a send to a peer that has closed fail with an error instead of raising
  // SIGPIPE. The result is true only when the whole text went out in one call.
  bool Send(const std::string& AText) {
    return ::send(FSocket, AText.data(), AText.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(AText.size());
  }
  // All that came, once APart is in it, the viewer closed, or ATimeout passed.
  std::string ReadUntil(const std::string& APart, std::chrono::milliseconds ATimeout = 5000ms) {
    // FReceived keeps growing across calls, so each call returns everything received on the
    // connection so far, not just the new bytes. The loop ends when APart is present, the deadline
    // passes, or poll reports nothing or an error.
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    while (!FClosed && FReceived.find(APart) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{FSocket, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[4096];
      const ssize_t got = ::recv(FSocket, chunk, sizeof chunk, 0);
      // Zero from recv (an orderly close) or an error marks the connection closed, so later calls
      // return at once with what is already held.
      if (got <= 0) {
        FClosed = true;
        break;
      }
      FReceived.append(chunk, static_cast<size_t>(got));
    }
    return FReceived;
  }
  bool Closed() const { return FClosed; }

 private:
  const int FSocket;
  std::string FReceived;
  bool FClosed = false;
};

// rfind starting at position 0 can only match at the very start, so this is a prefix test that
// never scans the rest of the text.
bool StartsWith(const std::string& AText, const std::string& APrefix) {
  return AText.rfind(APrefix, 0) == 0;
}

// The broker's resident memory in KiB.
int64_t ResidentKiB(pid_t APid) {
  std::ifstream status("/proc/" + std::to_string(APid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (StartsWith(line, "VmRSS:")) return std::stoll(line.substr(6));
  return -1;
}

// A broker process with its viewer on a free port and no log.
struct TViewerProcess {
  // Port is declared before Broker, so it is set before the argument list is built. A broker that
  // never prints its viewer address adds a failure with its output, but the object is still built.
  TViewerProcess(const std::vector<std::string>& AExtra = {})
      : Port(FreePort()),
        Broker(WISP_BROKER_EXE, Arguments(Port, AExtra)) {
    if (!Broker.WaitFor("-- viewer at")) ADD_FAILURE() << Broker.Output();
  }
  static std::vector<std::string> Arguments(int APort, const std::vector<std::string>& AExtra) {
    // The broker's endpoint gets a free port of its own, separate from the viewer's port, and
    // --no-db keeps it without a store.
    std::vector<std::string> args{"--endpoint", "tcp://127.0.0.1:" + std::to_string(FreePort()),
                                  "--no-db", "--http", "127.0.0.1:" + std::to_string(APort)};
    args.insert(args.end(), AExtra.begin(), AExtra.end());
    // Without a token of its own the broker would make one.
    if (AExtra.empty()) args.push_back("--no-http-token");
    return args;
  }
  // Each call opens a fresh client and returns -1 when no response came at all, so a refused
  // connection is told apart from an HTTP error.
  int Status(const std::string& APath, const httplib::Headers& AHeaders = {}) {
    httplib::Client http("127.0.0.1", Port);
    http.set_read_timeout(10s);
    const auto res = http.Get(APath, AHeaders);
    return res ? res->status : -1;
  }
  const int Port;
  TChildProcess Broker;
};

// A broker with its store and viewer, and one raw client that has sent three
// records.
class ViewerHttp : public ::testing::Test {
 protected:
  // The writer and the hub are both added as sinks before the broker starts, so the stored history
  // and the live feed see the same three records. The viewer copies `limits` here, so a test
  // changes them before calling Start. The waits at the end cover all three paths: the console has
  // printed gamma, the writer has flushed it to the store, and the hub holds record 3.
  void Start(const std::string& AToken = "") {
    TStoreSettings store;
    store.Path = dir.File("log.sqlite");
    writer = std::make_unique<TStoreWriter>(store, output);
    writer->Start();
    broker = std::make_unique<TLogBroker>(output, clients);
    broker->AddSink(*writer);
    broker->AddSink(hub);
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreePort());
    ASSERT_TRUE(broker->Start(endpoint));
    TViewerSettings settings;
    settings.Port = httpPort = FreePort();
    settings.Token = AToken;
    settings.Database = store.Path;
    settings.Limits = limits;
    viewer = std::make_unique<TViewerServer>(settings, hub, clients, *broker);
    std::string error;
    ASSERT_TRUE(viewer->Start(error)) << error;
    http = std::make_unique<httplib::Client>("127.0.0.1", settings.Port);
    client = std::make_unique<TRawClient>(endpoint);

    client->SendRecord("test", LogRecord("alpha", TgoLogLevel::Warning));
    auto beta = LogRecord("beta", TgoLogLevel::Info);
    beta.LogClass = "TOther";
    client->SendRecord("test", beta);
    auto gamma = LogRecord("<b>gamma</b> \x01", TgoLogLevel::Error);
    gamma.DataFormat = DATA_FORMAT_STRING_LIST;
    gamma.Data = {'o', 'n', 'e', ',', 't', 'w', 'o'};
    client->SendRecord("test", gamma);
    ASSERT_TRUE(output.WaitFor("gamma")) << output.Text();
    ASSERT_TRUE(writer->Flush());
    ASSERT_TRUE(WaitUntil([&] { return hub.Last() == 3; }));
  }

  // Only the viewer is stopped explicitly; the other members are destroyed in reverse order of
  // declaration.
  void TearDown() override {
    if (viewer) viewer->Stop();
  }

  // The "text" fields are joined with "|"; an empty array gives an empty string, which the empty
  // cases compare against.
  std::string Texts(const TJson& ARecords) {
    std::string texts;
    for (const auto& r : ARecords) texts += (texts.empty() ? "" : "|") + r["text"].get<std::string>();
    return texts;
  }

  TTempDir dir;
  TCapturedOutput output;
  TClientTable clients;
  TViewerHub hub;
  std::unique_ptr<TStoreWriter> writer;
  std::unique_ptr<TLogBroker> broker;
  std::unique_ptr<TViewerServer> viewer;
  std::unique_ptr<httplib::Client> http;
  int httpPort = 0;
  std::unique_ptr<TRawClient> client;
  THttpLimits limits;
};

// Terms combine, so class and text together leave only gamma. limit=1 keeps the newest record, not
// the oldest, and a client number that does not exist matches nothing rather than failing.
TEST_F(ViewerHttp, HistoryTakesTheSearchTerms) {
  Start();
  const std::pair<const char*, const char*> cases[] = {
      {"", "alpha|beta|<b>gamma</b> \x01"},
      {"level>=Warning", "alpha|<b>gamma</b> \x01"},
      {"class=TProbe text:gamma", "<b>gamma</b> \x01"},
      {"class=TOther", "beta"},
      {"limit=1", "<b>gamma</b> \x01"},
      {"client=2", ""},
  };
  for (const auto& [terms, expected] : cases) {
    const auto res = http->Get("/api/messages", httplib::Params{{"q", terms}}, httplib::Headers{});
    ASSERT_TRUE(res) << terms;
    EXPECT_EQ(res->status, 200) << terms << ": " << res->body;
    EXPECT_EQ(Texts(TJson::parse(res->body)), expected) << terms;
  }
  // An unknown term is a 400 whose JSON error names both the whole term and the unknown key.
  const auto bad = http->Get("/api/messages?q=colour%3Dred");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(TJson::parse(bad->body)["error"], "search term 'colour=red': unknown term 'colour'");

  // Stored records carry their store id and run; the data comes decoded.
  const auto all = TJson::parse(http->Get("/api/messages")->body);
  EXPECT_EQ(all[2]["id"], 3);
  EXPECT_EQ(all[2]["run"], 1);
  EXPECT_EQ(all[2]["levelName"], "Error");
  EXPECT_EQ(all[2]["list"], TJson::array({"one", "two"}));
}

TEST_F(ViewerHttp, LiveRecordsComeInOrderAndAsEvents) {
  Start();
  // after=1 returns only the records with higher ids, together with the newest id in "last"; an
  // after that is not a number is a 400.
  const auto recent = TJson::parse(http->Get("/api/recent?after=1")->body);
  EXPECT_EQ(recent["last"], 3);
  EXPECT_EQ(Texts(recent["records"]), "beta|<b>gamma</b> \x01");
  EXPECT_EQ(http->Get("/api/recent?after=x")->status, 400);

  std::string stream;
  http->set_read_timeout(5s);
  http->Get("/api/events?after=2", [&](const char* AData, size_t ASize) {
    stream.append(AData, ASize);
    return stream.find("id: 3") == std::string::npos;  // the opening comment, then one event
  });
  EXPECT_EQ(stream.rfind(": open\n\nid: 3\nevent: records\ndata: [{\"id\":3,", 0), 0u) << stream;
  EXPECT_NE(stream.find("\"text\":\"<b>gamma</b> \\u0001\""), std::string::npos) << stream;
}

TEST_F(ViewerHttp, ACommandBringsTheClientsReply) {
  Start();
  // The command arrives at the raw client as five frames, the fourth holding the encoded
  // TgoLogCommandProtocol. The reply is a record whose DataFormat carries the command code and
  // whose data is the answer text. The POST blocks until this reply comes, so the thread is joined
  // only after it returns.
  std::thread replier([&] {
    const Frames command = client->Receive();
    ASSERT_EQ(command.size(), 5u);
    TgoLogCommandProtocol request;
    rtl::ProtocolBuffer::Decode(std::vector<uint8_t>(command[3].begin(), command[3].end()), request);
    EXPECT_EQ(request.Command, LOG_COMMAND_PING);
    TgoLogMessageProtocol reply = LogRecord("", TgoLogLevel::Error);
    reply.DataFormat = LOG_COMMAND_PING;
    reply.Data = {'A', 'l', 'l', 'G', 'o', 'o', 'd'};
    client->SendRecord("test", reply);
  });
  const auto res = http->Post("/api/clients/1/command", R"({"command":"ping"})", "application/json");
  replier.join();
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const auto body = TJson::parse(res->body);
  EXPECT_EQ(body["command"], "ping");
  EXPECT_EQ(body["reply"]["reply"], (TJson{{"kind", "ping"}, {"text", "AllGood"}}));

  // The four messages are the three records from Start plus the reply to the command.
  const auto clientsList = TJson::parse(http->Get("/api/clients")->body);
  ASSERT_EQ(clientsList.size(), 1u);
  EXPECT_EQ(clientsList[0]["app"], "probe");
  EXPECT_EQ(clientsList[0]["messages"], 4);

  // Each refusal has its own status: a body that is not JSON is 415, an unknown client number 404,
  // and a command the viewer does not allow, a command text with a client prefix or a JSON array
  // instead of an object are 400.
  const struct {
    const char* Path;
    const char* Body;
    const char* Type;
    int Status;
  } refused[] = {
      {"/api/clients/1/command", R"({"command":"ping"})", "text/plain", 415},
      {"/api/clients/7/command", R"({"command":"ping"})", "application/json", 404},
      {"/api/clients/1/command", R"({"command":"exit"})", "application/json", 400},
      {"/api/clients/1/command", R"({"command":"#2 ping"})", "application/json", 400},
      {"/api/clients/1/command", R"(["ping"])", "application/json", 400},
  };
  for (const auto& r : refused) {
    const auto answer = http->Post(r.Path, r.Body, r.Type);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, r.Status) << r.Body << " " << answer->body;
  }
}

// Once a token is set, the API, the page and its script are all refused without it. A wrong token
// or a mere prefix is refused too, while the exact token works both in the X-Wisp-Token header and
// as a token query parameter.
TEST_F(ViewerHttp, EveryRequestCarriesTheToken) {
  Start("s3cret");
  const auto status = [&](const std::string& APath, const httplib::Headers& AHeaders = {}) {
    const auto res = http->Get(APath, AHeaders);
    return res ? res->status : -1;
  };
  EXPECT_EQ(status("/api/clients"), 401);
  EXPECT_EQ(status("/"), 401);
  EXPECT_EQ(status("/viewer.js"), 401);
  EXPECT_EQ(status("/api/clients?token=wrong"), 401);
  EXPECT_EQ(status("/api/clients", {{"X-Wisp-Token", "s3cre"}}), 401);
  EXPECT_EQ(status("/api/clients", {{"X-Wisp-Token", "s3cret"}}), 200);
  EXPECT_EQ(status("/api/messages?q=level%3DError&token=s3cret"), 200);
  // The page opened with its token gets a session cookie, never the token
  // itself, and is sent on to its address without the token.
  const std::pair<const char*, const char*> opened[] = {
      {"/?token=s3cret", "/"},
      {"/?watchms=300&token=s3cret&x=1", "/?watchms=300&x=1"},
  };
  std::vector<std::string> sessions;
  for (const auto& [address, redirected] : opened) {
    const auto page = http->Get(address);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 303);
    EXPECT_EQ(page->get_header_value("Location"), redirected);
    std::smatch cookie;
    const std::string setCookie = page->get_header_value("Set-Cookie");
    ASSERT_TRUE(std::regex_match(
        setCookie, cookie,
        std::regex("wisp_session=([0-9a-f]{64}); Path=/; HttpOnly; SameSite=Strict")))
        << setCookie;
    sessions.push_back(cookie[1]);
  }
  // Each opening makes its own session, and each is accepted even among other cookies. The token
  // itself as a cookie value is refused, as is the page with a wrong token.
  EXPECT_NE(sessions[0], sessions[1]);
  for (const std::string& session : sessions) {
    EXPECT_EQ(status("/viewer.js", {{"Cookie", "a=b; wisp_session=" + session}}), 200);
    EXPECT_EQ(status("/api/clients", {{"Cookie", "wisp_session=" + session}}), 200);
  }
  EXPECT_EQ(status("/viewer.js", {{"Cookie", "wisp_session=s3cret"}}), 401);
  EXPECT_EQ(status("/viewer.js", {{"Cookie", "wisp_token=s3cret"}}), 401);
  EXPECT_EQ(status("/?token=nope"), 401);
}

// Every answer, the page's and the refusals alike, forbids framing, another
// base or form target, and sending the address (it may hold the token) on.
TEST_F(ViewerHttp, EveryResponseForbidsFramingAndReferrers) {
  // A missing header reads as empty, so the checks fail with what was found instead of throwing.
  // The paths cover a page, a script, an API answer, a 400 and a 404.
  Start();
  const auto check = [&](const httplib::Headers& AHeaders, const std::string& AWhat) {
    const auto header = [&](const char* AName) {
      const auto it = AHeaders.find(AName);
      return it == AHeaders.end() ? std::string() : it->second;
    };
    const std::string policy = header("Content-Security-Policy");
    for (const char* part : {"default-src 'self'", "frame-ancestors 'none'", "base-uri 'none'",
                             "form-action 'none'"})
      EXPECT_NE(policy.find(part), std::string::npos) << AWhat << ": " << policy;
    EXPECT_EQ(header("Referrer-Policy"), "no-referrer") << AWhat;
  };
  for (const char* path : {"/", "/viewer.js", "/api/clients", "/api/recent?after=x", "/nothing"}) {
    const auto res = http->Get(path);
    ASSERT_TRUE(res) << path;
    check(res->headers, path);
  }
  // Refused before any route sees it.
  TRawHttp raw(httpPort);
  raw.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(20000, 'x') + "\r\n\r\n");
  const std::string refused = raw.ReadUntil("\r\n\r\n");
  EXPECT_TRUE(StartsWith(refused, "HTTP/1.1 431")) << refused;
  httplib::Headers headers;
  std::istringstream lines(refused.substr(0, refused.find("\r\n\r\n")));
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos)
      headers.emplace(line.substr(0, colon), line.substr(colon + 2, line.size() - colon - 3));
  }
  check(headers, "431");
}

// Numbers in parameters are brought into range before anything counts with
// them: the largest ones give everything there is, not nothing.
TEST_F(ViewerHttp, NumbersInParametersAreClampedFirst) {
  // A max of int64's largest value, or one too long for any integer, still returns everything
  // after the given id. A negative after starts from the first record, an after at int64's maximum
  // returns nothing, and max=0 still returns one record.
  Start();
  const std::pair<const char*, const char*> recent[] = {
      {"/api/recent?after=1&max=9223372036854775807", "beta|<b>gamma</b> \x01"},
      {"/api/recent?after=0&max=99999999999999999999999", "alpha|beta|<b>gamma</b> \x01"},
      {"/api/recent?after=-5&max=2", "alpha|beta"},
      {"/api/recent?after=9223372036854775807", ""},
      {"/api/recent?after=1&max=0", "beta"},
  };
  for (const auto& [path, texts] : recent) {
    const auto res = http->Get(path);
    ASSERT_TRUE(res) << path;
    ASSERT_EQ(res->status, 200) << path << ": " << res->body;
    EXPECT_EQ(Texts(TJson::parse(res->body)["records"]), texts) << path;
  }
  // The same holds for limit in a search: the largest value keeps all three records.
  const auto limited = http->Get("/api/messages?q=limit%3D9223372036854775807");
  ASSERT_TRUE(limited);
  EXPECT_EQ(Texts(TJson::parse(limited->body)), "alpha|beta|<b>gamma</b> \x01");
  // A wait that is not a number is refused with 400 before any command is sent.
  const auto badWait = http->Post("/api/clients/1/command?wait=soon", R"({"command":"ping"})",
                                  "application/json");
  ASSERT_TRUE(badWait);
  EXPECT_EQ(badWait->status, 400);
}

// A request whose headers stall is answered 408 and closed at its deadline;
// one that came whole is served at once, and so is the next one sent with it.
TEST_F(ViewerHttp, StalledHeadersAreCutOffAtTheirDeadline) {
  // The deadline goes into `limits` before Start copies it into the viewer settings.
  limits.HeaderDeadline = 500ms;
  Start();
  // After a partial request line, one byte goes out roughly every 100 ms, each read waiting for a
  // text that never comes. The connection must still be answered 408 and closed, so the 500 ms
  // deadline covers the whole header and is not reset by each arriving byte. Because ReadUntil
  // keeps everything received, `answer` starts at the status line.
  TRawHttp stalled(httpPort);
  stalled.Send("GET /api/clients HTTP/1.1\r\n");
  const auto started = std::chrono::steady_clock::now();
  std::string answer;
  while (!stalled.Closed() && std::chrono::steady_clock::now() - started < 10s) {
    stalled.Send("X");
    answer = stalled.ReadUntil("never", 100ms);
  }
  EXPECT_TRUE(stalled.Closed());
  EXPECT_TRUE(StartsWith(answer, "HTTP/1.1 408")) << answer;

  // Two complete requests go out in one send, and the read waits for the second answer's "last":3.
  // Both answers are 200 and the connection stays open afterwards.
  TRawHttp pipelined(httpPort);
  pipelined.Send(
      "GET /api/clients HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /api/recent?after=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  const std::string both = pipelined.ReadUntil("\"last\":3");
  EXPECT_TRUE(StartsWith(both, "HTTP/1.1 200")) << both;
  EXPECT_NE(both.find("HTTP/1.1 200", 1), std::string::npos) << both;
  EXPECT_FALSE(pipelined.Closed());
}

// With no token the Host header decides: loopback names with a port are answered, while any other
// name is 403, including one that only begins with 127.0.0.1.
TEST_F(ViewerHttp, WithoutATokenOnlyLoopbackNamesAreAnswered) {
  Start();
  const auto status = [&](const std::string& AHost) {
    const auto res = http->Get("/api/clients", {{"Host", AHost}});
    return res ? res->status : -1;
  };
  EXPECT_EQ(status("127.0.0.1:7338"), 200);
  EXPECT_EQ(status("localhost:7338"), 200);
  EXPECT_EQ(status("[::1]:7338"), 200);
  EXPECT_EQ(status("evil.example:7338"), 403);
  EXPECT_EQ(status("127.0.0.1.evil.example"), 403);
  const auto page = http->Get("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"),
            std::string::npos);
  // A path climbing out with ".." is answered 404.
  EXPECT_EQ(http->Get("/../etc/passwd")->status, 404);
}

// A second broker process finds the viewer port already taken by this fixture. It prints a
// warning, still listens at its own endpoint, and prints a record it receives under the client's
// name and number.
TEST_F(ViewerHttp, ATakenViewerAddressLeavesTheBrokerRunning) {
  Start();
  const std::string port = std::to_string(httpPort);
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreePort());
  TChildProcess other(WISP_BROKER_EXE, {"--endpoint", endpoint, "--no-db", "--http",
                                        "127.0.0.1:" + port, "--no-http-token"});
  EXPECT_TRUE(other.WaitFor("!! cannot serve the viewer at 127.0.0.1:" + port +
                            "; the broker runs without its viewer"))
      << other.Output();
  ASSERT_TRUE(other.WaitFor("-- wisp-broker listening at " + endpoint)) << other.Output();
  TRawClient sender(endpoint);
  sender.SendRecord("test", LogRecord("still served"));
  EXPECT_TRUE(other.WaitFor("probe#1: still served")) << other.Output();
}

// The broker's own viewer: eight live streams at most, the ninth is told 503;
// a page of another origin opens none; a hundred connections that never
// finish their headers hold no worker; and meanwhile every other request is
// answered.
TEST(ViewerLimits, StreamsAndSlowSendersLeaveRoomForEveryoneElse) {
  // A stream request marked cross-site and no-cors is refused 403, while a cross-site navigation
  // to the page is answered 200.
  TViewerProcess viewer;
  const std::string stream = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  TRawHttp foreign(viewer.Port);
  foreign.Send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n"
               "Sec-Fetch-Mode: no-cors\r\n\r\n");
  EXPECT_TRUE(StartsWith(foreign.ReadUntil("\r\n"), "HTTP/1.1 403"));
  EXPECT_EQ(viewer.Status("/", {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}}),
            200);

  // Each of the eight streams must show its ": open" comment before the next one opens, so all
  // eight are established when the ninth is refused with 503.
  std::vector<std::unique_ptr<TRawHttp>> streams;
  for (int i = 0; i < 8; ++i) {
    streams.push_back(std::make_unique<TRawHttp>(viewer.Port));
    streams.back()->Send(stream);
    EXPECT_NE(streams.back()->ReadUntil(": open").find(": open"), std::string::npos) << i;
  }
  TRawHttp ninth(viewer.Port);
  ninth.Send(stream);
  EXPECT_TRUE(StartsWith(ninth.ReadUntil("\r\n"), "HTTP/1.1 503"));

  // A hundred connections each stop in the middle of the Host header. Meanwhile every other path
  // is still answered; /api/messages is expected to answer 503 in a broker started with --no-db.
  std::vector<std::unique_ptr<TRawHttp>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<TRawHttp>(viewer.Port));
    slow.back()->Send("GET /api/clients HTTP/1.1\r\nHost: 12");
  }
  for (const char* path : {"/", "/viewer.js", "/api/clients", "/api/recent", "/api/messages"})
    EXPECT_EQ(viewer.Status(path), std::string(path) == "/api/messages" ? 503 : 200) << path;

  // A stream whose page went frees its place.
  streams.pop_back();
  EXPECT_TRUE(WaitUntil(
      [&] {
        TRawHttp again(viewer.Port);
        again.Send(stream);
        return again.ReadUntil(": open", 1000ms).find(": open") != std::string::npos;
      },
      10s, 100ms));
}

// Headers past their size or count, and a body past 64 KiB, are refused
// without being read in: a 1 GiB upload ends within a few megabytes and the
// broker's memory does not grow with it.
TEST(ViewerLimits, OversizedRequestsAreRefusedUnread) {
  TViewerProcess viewer;
  // The baseline is taken before the upload, so only growth caused by the requests below is
  // measured.
  const int64_t before = ResidentKiB(viewer.Broker.Pid());
  TRawHttp upload(viewer.Port);
  // The 413 comes from the headers alone, and the body is then pushed in 1 MiB pieces until a send
  // fails, either from the two-second send timeout or because the connection closed, or 64 MiB
  // have gone out. The viewer must stop taking data before 32 MiB.
  upload.Send("POST /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
              "Content-Length: 1073741824\r\n\r\n");
  EXPECT_TRUE(StartsWith(upload.ReadUntil("\r\n"), "HTTP/1.1 413"));
  const std::string mebibyte(1 << 20, 'x');
  size_t pushed = 0;
  while (pushed < 64u << 20 && upload.Send(mebibyte)) pushed += mebibyte.size();
  EXPECT_LT(pushed, 32u << 20);

  // A hundred extra headers, one header of 1 MiB and a 1 MiB path are each answered 431 or closed.
  std::string manyHeaders = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (int i = 0; i < 100; ++i) manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
  const std::string refused[] = {
      manyHeaders + "\r\n",
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(1 << 20, 'x') + "\r\n\r\n",
      "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n\r\n",
  };
  for (const std::string& request : refused) {
    TRawHttp raw(viewer.Port);
    raw.Send(request);
    const std::string answer = raw.ReadUntil("\r\n");
    EXPECT_TRUE(StartsWith(answer, "HTTP/1.1 431") || raw.Closed()) << answer.substr(0, 100);
  }
  // The broker still answers afterwards, and its resident memory has grown by less than 64 MiB.
  EXPECT_EQ(viewer.Status("/api/clients"), 200);
  EXPECT_LT(ResidentKiB(viewer.Broker.Pid()) - before, 64 * 1024);
}

// The token can stay out of the process list: from a file, and the viewer
// takes it from the header as from the command line.
TEST(ViewerLimits, TheTokenComesFromAFile) {
  TTempDir dir;
  const std::string file = dir.File("token");
  WriteFile(file, "from a file\n");
  // Only the file's path is on the command line, so /proc/<pid>/cmdline must not contain the token
  // text. The trailing newline in the file is not part of the token.
  TViewerProcess viewer({"--http-token-file", file});
  EXPECT_EQ(viewer.Status("/api/clients"), 401);
  EXPECT_EQ(viewer.Status("/api/clients", {{"X-Wisp-Token", "from a file"}}), 200);
  EXPECT_EQ(ReadFile("/proc/" + std::to_string(viewer.Broker.Pid()) + "/cmdline").find("from a"),
            std::string::npos);
}

// A trailing CRLF is trimmed, a file holding only a line break has no token, and a token given
// both ways is an error. A token on the command line or in a file wins over the environment
// variable, which is used only when neither is given.
TEST(ViewerOptions, TheTokenFromAFileOrTheEnvironment) {
  TTempDir dir;
  WriteFile(dir.File("token"), "t0ken\r\n");
  WriteFile(dir.File("empty"), "\n");
  const struct {
    std::vector<std::string> Args;
    const char* Environment;
    const char* Token;  // when understood
    const char* Error;
  } cases[] = {
      {{"--http-token-file", dir.File("token")}, nullptr, "t0ken", ""},
      {{"--http-token-file", dir.File("empty")}, nullptr, "", "holds no token"},
      {{"--http-token-file", dir.File("none")}, nullptr, "", "cannot read the token file"},
      {{"--http-token", "a", "--http-token-file", dir.File("token")}, nullptr, "", "give the token once"},
      {{"--http", "0.0.0.0:7338"}, "from env", "from env", ""},
      {{"--http-token", "given"}, "from env", "given", ""},
      {{"--http-token-file", dir.File("token")}, "from env", "t0ken", ""},
  };
  for (const auto& c : cases) {
    if (c.Environment != nullptr) ::setenv(HTTP_TOKEN_VARIABLE, c.Environment, 1);
    // The variable is removed right after parsing so it cannot leak into the next case.
    const TBrokerOptions options = ParseOptions(c.Args);
    ::unsetenv(HTTP_TOKEN_VARIABLE);
    if (std::string(c.Error).empty()) {
      EXPECT_EQ(options.Error, "") << c.Args[0];
      EXPECT_EQ(options.HttpToken, c.Token) << c.Args[0];
    } else {
      EXPECT_NE(options.Error.find(c.Error), std::string::npos) << options.Error;
    }
  }
}

// Nobody gave the viewer a token: it makes one and prints its address with
// it, so that the person at the console opens it and nobody else can.
TEST(ViewerOptions, AViewerWithoutATokenMakesOneAndPrintsIt) {
  // Each parse without a token makes a fresh 64-hex-digit one, and --no-http-token or --no-http
  // leaves it empty.
  const TBrokerOptions made = ParseOptions({});
  EXPECT_TRUE(made.HttpTokenMade);
  EXPECT_TRUE(std::regex_match(made.HttpToken, std::regex("[0-9a-f]{64}")));
  EXPECT_NE(ParseOptions({}).HttpToken, made.HttpToken);
  EXPECT_EQ(ParseOptions({"--no-http-token"}).HttpToken, "");
  EXPECT_EQ(ParseOptions({"--no-http"}).HttpToken, "");

  const int port = FreePort();
  // The child gets no token option, so it makes one and prints the viewer address ending in
  // ?token=. That printed token is the only one accepted.
  TChildProcess broker(WISP_BROKER_EXE,
                       {"--endpoint", "tcp://127.0.0.1:" + std::to_string(FreePort()), "--no-db",
                        "--http", "127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(broker.WaitFor("-- viewer at")) << broker.Output();
  std::smatch found;
  const std::string output = broker.Output();
  ASSERT_TRUE(std::regex_search(output, found, std::regex("\\?token=([0-9a-f]{64})\n")))
      << output;
  httplib::Client http("127.0.0.1", port);
  EXPECT_EQ(http.Get("/api/clients")->status, 401);
  EXPECT_EQ(http.Get("/api/clients", {{"X-Wisp-Token", found[1].str()}})->status, 200);
}

// A non-loopback address is refused only when --no-http-token removes the made token. --http needs
// ADDRESS:PORT with a port in range, an empty --http-token is refused, and --no-http does not skip
// the open-address check when --http is also given.
TEST(ViewerOptions, AnOpenAddressNeedsAToken) {
  const struct {
    std::vector<std::string> Args;
    const char* Error;
  } cases[] = {
      {{}, ""},
      {{"--http", "127.0.0.1:9000"}, ""},
      {{"--http", "[::1]:9000"}, ""},
      {{"--http", "0.0.0.0:7338", "--no-http-token"},
       "would be open to the network: give --http-token TOKEN"},
      {{"--http", "0.0.0.0:7338"}, ""},  // with a token of its own
      {{"--no-http-token", "--http-token", "t"}, "exclude each other"},
      {{"--http", "0.0.0.0:7338", "--http-token", "t"}, ""},
      {{"--http", "7338"}, "--http takes ADDRESS:PORT"},
      {{"--http", "127.0.0.1:99999"}, "--http takes ADDRESS:PORT"},
      {{"--http-token", ""}, "--http-token must not be empty"},
      {{"--no-http", "--http", "0.0.0.0:1", "--no-http-token"}, "would be open"},
  };
  for (const auto& c : cases) {
    const TBrokerOptions options = ParseOptions(c.Args);
    if (std::string(c.Error).empty()) {
      EXPECT_EQ(options.Error, "") << c.Args.size();
    } else {
      EXPECT_NE(options.Error.find(c.Error), std::string::npos) << options.Error;
    }
  }
  // --no-http leaves no host to serve the viewer on.
  const TBrokerOptions off = ParseOptions({"--no-http"});
  EXPECT_TRUE(off.HttpHost.empty());
}

}  // namespace
}  // namespace wisp::broker
