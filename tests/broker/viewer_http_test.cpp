// The viewer's HTTP interface without a browser: history with search terms,
// the live records, commands with their replies, the token and the loopback
// guard.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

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

// A broker with its store and viewer, and one raw client that has sent three
// records.
class ViewerHttp : public ::testing::Test {
 protected:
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

  void TearDown() override {
    if (viewer) viewer->Stop();
  }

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
};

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

  const auto clientsList = TJson::parse(http->Get("/api/clients")->body);
  ASSERT_EQ(clientsList.size(), 1u);
  EXPECT_EQ(clientsList[0]["app"], "probe");
  EXPECT_EQ(clientsList[0]["messages"], 4);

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
  // The page opened with its token gets a cookie that carries it from then on.
  const auto page = http->Get("/?token=s3cret");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Set-Cookie"),
            "wisp_token=s3cret; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(status("/viewer.js", {{"Cookie", "a=b; wisp_token=s3cret"}}), 200);
  EXPECT_EQ(status("/viewer.js", {{"Cookie", "wisp_token=nope"}}), 401);
}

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
  EXPECT_EQ(http->Get("/../etc/passwd")->status, 404);
}

TEST_F(ViewerHttp, ATakenViewerAddressLeavesTheBrokerRunning) {
  Start();
  const std::string port = std::to_string(httpPort);
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreePort());
  TChildProcess other(WISP_BROKER_EXE,
                      {"--endpoint", endpoint, "--no-db", "--http", "127.0.0.1:" + port});
  EXPECT_TRUE(other.WaitFor("!! cannot serve the viewer at 127.0.0.1:" + port +
                            "; the broker runs without its viewer"))
      << other.Output();
  ASSERT_TRUE(other.WaitFor("-- wisp-broker listening at " + endpoint)) << other.Output();
  TRawClient sender(endpoint);
  sender.SendRecord("test", LogRecord("still served"));
  EXPECT_TRUE(other.WaitFor("probe#1: still served")) << other.Output();
}

TEST(ViewerOptions, AnOpenAddressNeedsAToken) {
  const struct {
    std::vector<std::string> Args;
    const char* Error;
  } cases[] = {
      {{}, ""},
      {{"--http", "127.0.0.1:9000"}, ""},
      {{"--http", "[::1]:9000"}, ""},
      {{"--http", "0.0.0.0:7338"}, "would be open to the network: give --http-token TOKEN"},
      {{"--http", "0.0.0.0:7338", "--http-token", "t"}, ""},
      {{"--http", "7338"}, "--http takes ADDRESS:PORT"},
      {{"--http", "127.0.0.1:99999"}, "--http takes ADDRESS:PORT"},
      {{"--http-token", ""}, "--http-token must not be empty"},
      {{"--no-http", "--http", "0.0.0.0:1"}, "would be open"},
  };
  for (const auto& c : cases) {
    const TBrokerOptions options = ParseOptions(c.Args);
    if (std::string(c.Error).empty()) {
      EXPECT_EQ(options.Error, "") << c.Args.size();
    } else {
      EXPECT_NE(options.Error.find(c.Error), std::string::npos) << options.Error;
    }
  }
  const TBrokerOptions off = ParseOptions({"--no-http"});
  EXPECT_TRUE(off.HttpHost.empty());
}

}  // namespace
}  // namespace wisp::broker
