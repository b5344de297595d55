// Live watches end to end: an object registered with the module's watcher
// reaches the broker through command -3 and the log client's answer.

#include <chrono>

#include "client/liblogtest.h"
#include "client/liblogtest.Watch.h"
#include "tests/cloudlogging/CloudKit.h"

namespace wisp::test {
namespace {

// The watch lines expected below cover level and label, the two properties tagged with TW(),
// prefixed with gauge.
class TGauge : public rtl::TObject {
  RTL_CLASS(TGauge, rtl::TObject)
 public:
  std::string name() const { return "gauge"; }
  std::int32_t level() const { return level_; }
  void Setlevel(std::int32_t v) { level_ = v; }
  std::string label() const { return label_; }

 private:
  std::int32_t level_ = 7;
  std::string label_;
};

RTL_DESCRIBE(TGauge, "livewatchtest") {
  c.Published()
      .Property("name", &TGauge::name)
      .Property("level", &TGauge::level, &TGauge::Setlevel)
      .With(TW())
      .Property("label", &TGauge::label)
      .With(TW());
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(CloudTest, BrokerCommandReturnsTheWatchesOfARegisteredObject) {
  // A watcher already started by another test is skipped because the state it left could change
  // the result.
  if (Watcher->Started()) GTEST_SKIP() << "the module's watcher was started by an earlier test; run alone";
  ConnectBroker();
  logtest->SetEnableWatches(true);

  TGauge gauge;
  Watcher->AddObject(&gauge);
  Watcher->Setinterval(5);
  Watcher->SetEnabled(true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits up to five seconds, letting synchronized calls run, until the watcher has read the
  // level. Without this, command -3 could find no values yet.
  while (!HasLine(Watcher->allvalues(), "gauge.level=7") && std::chrono::steady_clock::now() < deadline) {
    rtl::CheckSynchronize(5);
  }

  broker.SendCommand(-3);
  TgoLogLiveWatchesProtocol reply;
  // The log client's answer to command -3 carries the watches encoded in its Data.
  rtl::ProtocolBuffer::Decode(broker.ReplyTo(-3).Record.Data, reply);
  // Cleanup comes before the checks, so a failed check cannot leave the gauge registered once it
  // is destroyed.
  Watcher->RemoveObject(&gauge);
  Watcher->Stop();
  logtest->SetEnableWatches(false);

  std::vector<std::string> got;
  for (const TgoLiveWatch& w : reply.Watches) {
    EXPECT_EQ(w.ValueAlign, TgoWatchAlign::Left);
    got.push_back(w.Name + "=" + w.Value);
  }
  EXPECT_TRUE(HasLine(got, "gauge.level=7")) << ::testing::PrintToString(got);
  // An empty label is reported as "(blank)", and every watch is expected to be left-aligned.
  EXPECT_TRUE(HasLine(got, "gauge.label=(blank)")) << ::testing::PrintToString(got);
}

}  // namespace
}  // namespace wisp::test
