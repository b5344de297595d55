// The log client on the real cloud logger: what its calls put on the wire.

#include <nlohmann/json.hpp>

#include "client/liblogtest.h"
#include "tests/cloudlogging/CloudKit.h"

namespace wisp::test {
namespace {

// A private field beside a published property lets the tests tell a published-only dump from a
// full one.
class TDumped : public rtl::TObject {
  RTL_CLASS(TDumped, rtl::TObject)
 public:
  int Shown() const { return 1; }
  int FHidden = 2;
};
RTL_DESCRIBE(TDumped, "client_test") {
  c.Private().Field("FHidden", &TDumped::FHidden);
  c.Published().Property("Shown", &TDumped::Shown);
}

class LogClientTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    // Binding in SetUp gives the broker a real port before any test calls Init.
    broker.BindAny();
  }
  void TearDown() override {
    logtest->SetInfoStr("");
    CloudTest::TearDown();
  }
  // The port of the test broker's endpoint.
  int32_t Port() const {
    const std::string& e = broker.Endpoint();
    return std::stoi(e.substr(e.rfind(':') + 1));
  }
};

TEST_F(LogClientTest, InitSendsTheNoticeThenTheMastersInformation) {
  // Init first sends the "connected" notice with data format -1, then the master's information at
  // FYI under LogClass "MASTER".
  logtest->Init("127.0.0.1", "svc", Port());
  const TLogged notice = broker.Next();
  EXPECT_EQ(notice.Record.MessageText, "connected");
  EXPECT_EQ(notice.Record.DataFormat, -1);
  const TLogged info = broker.Next();
  EXPECT_EQ(info.Service, "svc");
  EXPECT_EQ(info.Record.Level, TgoLogLevel::FYI);
  EXPECT_EQ(info.Record.LogClass, "MASTER");
  EXPECT_EQ(info.Record.MessageText, ClientInfoText());
}

TEST_F(LogClientTest, ObjectSendsCarryVisibilityAndNesting) {
  // Connect is called directly rather than through ConnectBroker, so the notice is read below.
  CloudLog::Connect(broker.Endpoint(), "svc");
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  TDumped obj;
  tlogtest* l = ClassLogger(&obj);
  // Send of an object carries only published properties, while SendBig also carries the private
  // field and goes out at Info; both carry zlib-compressed JSON as data format 3.
  l->Send("pub", &obj, xWarn);
  l->SendBig("all", &obj);

  broker.Next();  // the notice
  const TLogged pub = broker.Next();
  EXPECT_EQ(pub.Record.Level, TgoLogLevel::Warning);
  EXPECT_EQ(pub.Record.LogClass, "TDumped");
  EXPECT_EQ(pub.Record.DataFormat, 3);
  using json = nlohmann::ordered_json;
  EXPECT_EQ(json::parse(Text(ZDecompress(pub.Record.Data))),
            (json{{"@Class", "TDumped"}, {"Shown", "1"}}));
  const TLogged all = broker.Next();
  EXPECT_EQ(all.Record.Level, TgoLogLevel::Info);
  EXPECT_EQ(json::parse(Text(ZDecompress(all.Record.Data))),
            (json{{"@Class", "TDumped"}, {"FHidden", "2"}, {"Shown", "1"}}));
}

}  // namespace
}  // namespace wisp::test
