// The client's own watch values and its answer to live-watch requests.

#include "rtl/MessageManager.h"
#include "tests/watches/WatchFixture.h"

namespace wisp::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ClientWatchTest = ClientTest;

TEST_F(ClientWatchTest, WKeepsOneLinePerNameInEachValueForm) {
  tlogtest client(true);
  client.W("a", 1);
  client.W("a", 2);
  client.W("flag", true);
  client.W("ratio", 1.5);
  client.W("label", "x");
  client.W("LABEL", std::string("y"));  // names ignore letter case
  client.W("empty", "");                // an empty value keeps its line
  EXPECT_THAT(client.watches()->ToVector(),
              ElementsAre("a=2", "flag=True", "ratio=1.5", "LABEL=y", "empty="));
  rtl::TDecimalSeparatorScope comma(',');
  client.W("ratio", 0.25);
  EXPECT_EQ(client.watches()->Values("ratio"), "0,25");
}

// Receives onWatches and adds a line of its own to the list it is given.
class TWatchesHandler : public rtl::TObject {
 public:
  void OnWatches(rtl::TStringList*& wl) {
    seen = wl;
    wl->Add("fromhost=1");
  }
  rtl::TStringList* seen = nullptr;
};

std::vector<TgoLiveWatch> Ask() {
  TgoLiveWatchesMessage request;
  rtl::TMessageManager::DefaultManager().SendMessage(nullptr, request);
  return request.GetWatches();
}

TEST_F(ClientWatchTest, AnswersLiveWatchRequestsFromTheSampledValuesInOrder) {
  SKIP_UNLESS_MODULE_WATCHER_FRESH();
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  TWatchesHandler host;
  logtest->SetonWatches(tWatchEvent(&host, &TWatchesHandler::OnWatches));
  logtest->SetEnableWatches(true);
  TFoo foo("main", 9);
  TStopOnExit stop{Watcher};

  // Nothing until the watcher's thread has been started.
  EXPECT_THAT(Ask(), IsEmpty());
  EXPECT_EQ(host.seen, nullptr);

  Watcher->AddObject(&foo);
  Watcher->Setinterval(5);
  Watcher->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return Watcher->allvalues().size() >= 8; }));
  // A still state to compare with: the loop ends after its cycle.
  Watcher->SetEnabled(false);
  ASSERT_TRUE(PumpUntil([&] { return Watcher->Finished(); }));

  const std::vector<TgoLiveWatch> watches = Ask();
  EXPECT_EQ(host.seen, logtest->watches());
  const std::vector<std::string> lines = Watcher->allvalues();
  ASSERT_EQ(watches.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(watches[i].Name + "=" + watches[i].Value, lines[i]);
    EXPECT_EQ(watches[i].ValueAlign, TgoWatchAlign::Left);
  }
  // The message statistics registered at start come first, then our object.
  ASSERT_GE(watches.size(), 5u);
  EXPECT_EQ(watches[0].Name, "TMsgWatch.connected");
  EXPECT_EQ(watches[3].Name, "TMsgWatch.count");
  EXPECT_EQ(watches[4].Name, "main.p");
  EXPECT_EQ(watches[4].Value, "9");
  // The client's own watches go to onWatches only.
  for (const auto& w : watches) EXPECT_NE(w.Name, "fromhost");

  // A disabled client does not answer; one that stopped watching is not asked.
  logtest->SetEnabled(false);
  EXPECT_THAT(Ask(), IsEmpty());
  logtest->SetEnabled(true);
  logtest->SetEnableWatches(false);
  EXPECT_THAT(Ask(), IsEmpty());
  EXPECT_EQ(rtl::TMessageManager::DefaultManager().ListenerCount(typeid(TgoLiveWatchesMessage)), 0);

  logtest->SetonWatches(nullptr);
  logtest->watches()->Clear();
  Watcher->RemoveObject(&foo);
}

TEST_F(ClientWatchTest, AnyOtherMessageIsAProgrammingError) {
  Watcher->Setinterval(5);
  Watcher->SetEnabled(true);
  TStopOnExit stop{Watcher};
  rtl::TMessage<int> other(1);
  EXPECT_THROW(logtest->HandleLiveWatches(nullptr, other), rtl::Exception);
}

TEST(LiveWatchesMessage, AddsEachValueFormAsText) {
  TgoLiveWatchesMessage m;
  m.Add("s", "text", TgoWatchAlign::Right);
  m.Add("i", std::int32_t(-3));
  m.Add("b", false, TgoWatchAlign::Center);
  m.Add("d", 3.14159, 2);
  m.Add("huge", 1e20, 1);
  {
    rtl::TDecimalSeparatorScope comma(',');
    m.Add("c", 0.5, 3);
  }
  const auto w = m.GetWatches();
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[0], (TgoLiveWatch{"s", "text", TgoWatchAlign::Right}));
  EXPECT_EQ(w[1], (TgoLiveWatch{"i", "-3", TgoWatchAlign::Left}));
  EXPECT_EQ(w[2], (TgoLiveWatch{"b", "False", TgoWatchAlign::Center}));
  EXPECT_EQ(w[3].Value, "3.14");
  EXPECT_NE(w[4].Value.find('E'), std::string::npos) << w[4].Value;
  EXPECT_EQ(w[5].Value, "0,500");
}

}  // namespace
}  // namespace wisp::testing
