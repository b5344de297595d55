// The main thread registering, removing, destroying, writing and asking for
// values while the sampling thread runs flat out (also built under
// ThreadSanitizer: see WISP_TSAN).

#include <memory>

#include "rtl/MessageManager.h"
#include "tests/watches/WatchFixture.h"

namespace wisp::testing {
namespace {

using WatchConcurrencyTest = WatchTest;

TEST_F(WatchConcurrencyTest, ObjectsMayBeDestroyedRightAfterTheyUnregister) {
  watch->Setinterval(0);
  TFoo resident("resident");
  TStopOnExit stop{watch.get()};
  watch->AddObject(&resident);
  watch->SetEnabled(true);
  for (int round = 0; round < 300; ++round) {
    auto guest = std::make_unique<TBar>();
    watch->AddObject(guest.get());
    if (round % 3 == 0) rtl::CheckSynchronize(0);
    watch->SetVal(&resident, "p", rtl::TValue::From<std::int32_t>(round));
    (void)watch->allvalues();
    ASSERT_TRUE(watch->RemoveObject(guest.get()));
    guest.reset();  // the thread must not read it any more
  }
  ASSERT_TRUE(PumpUntil([&] {
    const auto values = watch->ObjectValues(&resident);
    return !values.empty() && values.front() == "p=299";
  }));
  EXPECT_THAT(watch->objects(), ::testing::ElementsAre(&resident));
}

TEST_F(WatchConcurrencyTest, LiveWatchRequestsAndClearRaceWithTheModuleWatcher) {
  SKIP_UNLESS_MODULE_WATCHER_FRESH();
  Watcher->Setinterval(1);  // clear waits for a gap between passes
  logtest->SetEnableWatches(true);
  std::vector<std::unique_ptr<TFoo>> foos;
  for (int i = 0; i < 5; ++i) foos.push_back(std::make_unique<TFoo>("", i));
  TStopOnExit stop{Watcher};
  Watcher->SetEnabled(true);
  for (int round = 0; round < 100; ++round) {
    for (auto& f : foos) Watcher->AddObject(f.get());
    TgoLiveWatchesMessage request;
    rtl::TMessageManager::DefaultManager().SendMessage(nullptr, request);
    for (const TgoLiveWatch& w : request.GetWatches()) ASSERT_FALSE(w.Name.empty());
    Watcher->clear(false);
  }
  EXPECT_THAT(Watcher->objects(), ::testing::IsEmpty());
  logtest->SetEnableWatches(false);
  Watcher->AddObject(Watcher->msgwatch());  // as the module registered it
}

}  // namespace
}  // namespace wisp::testing
