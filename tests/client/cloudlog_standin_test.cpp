// What the log client hands to the cloud logging facade beyond the host
// notification: log classes and object sends. Observed through the stand-in
// facade's recording seam; to be ported to the real cloud logger's tests.

#include "tests/client/ClientFixture.h"

namespace wisp::testing {
namespace {

class TDumped : public rtl::TObject {
  RTL_CLASS(TDumped, rtl::TObject)
};
RTL_DESCRIBE(TDumped, "standin_test") {}

class StandInTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    CloudLogStandIn::Clear();
  }
};

TEST_F(StandInTest, InitSendsTheNoticeThenTheMastersInformation) {
  logtest->Init("h");
  const auto sent = CloudLogStandIn::Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Msg, "connected");
  EXPECT_EQ(sent[0].Level, TgoLogLevel::Error);
  EXPECT_EQ(sent[0].DataFormat, -1);
  EXPECT_EQ(sent[0].LogClass, "");
  EXPECT_EQ(sent[1].Level, TgoLogLevel::FYI);
  EXPECT_EQ(sent[1].LogClass, "MASTER");
  EXPECT_EQ(sent[1].Service, "");  // the facade's default service applies
  EXPECT_TRUE(sent[1].MessageData.empty());
}

TEST_F(StandInTest, ObjectSendsCarryVisibilityAndNesting) {
  TDumped obj;
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  tlogtest* l = ClassLogger(&obj);
  l->Send("pub", &obj, xWarn);
  l->SendBig("all", &obj);
  l->vo(&obj);
  const auto sent = CloudLogStandIn::Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].Msg, "pub");
  EXPECT_EQ(sent[0].Level, TgoLogLevel::Warning);
  EXPECT_EQ(sent[0].MinFieldVisibility, 3);
  EXPECT_EQ(sent[0].MaxNesting, 5);
  EXPECT_EQ(sent[0].Object, &obj);
  EXPECT_EQ(sent[0].LogClass, "TDumped");
  EXPECT_EQ(sent[1].Level, TgoLogLevel::Info);
  EXPECT_EQ(sent[1].MinFieldVisibility, 0);
  EXPECT_EQ(sent[2].Msg, "TDumped");
  EXPECT_EQ(sent[2].MinFieldVisibility, 0);
}

TEST_F(StandInTest, ObjectSendsBelowTheMinimumAreDropped) {
  TDumped obj;
  logtest->SendBig("below", &obj);  // Info under the start-up Warning
  EXPECT_TRUE(CloudLogStandIn::Sent().empty());
}

}  // namespace
}  // namespace wisp::testing
