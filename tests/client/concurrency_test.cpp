// Logging from several threads at once: loggers, counters and kept errors
// stay exact.

#include <thread>

#include "tests/client/ClientFixture.h"

namespace wisp::testing {
namespace {

using ConcurrencyTest = ClientTest;

TEST_F(ConcurrencyTest, ThreadsLoggingAtOnceKeepEveryCountExact) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  CloudLog::SetLogLevel(TgoLogLevel::Info);
  const std::int32_t total = TotalMessageCount;
  const std::int64_t watched = Watcher->msgwatch()->count();
  const std::int64_t master = logtest->msgcount();
  const std::int32_t configErrors = LogConfig->ErrorCount();

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kRounds; ++i) {
        // Every thread asks for the same new loggers, racing to create them.
        NamedLogger("race.shared." + std::to_string(i % 7))->Send("s", i, xNormal);
        NamedLogger("race.errors")->error("e", i, xError);  // counts 2, kept
        logtest->Send("m", xinfo);
        (void)t;
      }
    });
  }
  for (auto& th : threads) th.join();

  const std::int64_t sends = kThreads * kRounds;
  EXPECT_EQ(TotalMessageCount - total, sends * 4);
  EXPECT_EQ(Watcher->msgwatch()->count() - watched, sends * 4);
  EXPECT_EQ(logtest->msgcount() - master, sends);
  EXPECT_EQ(NamedLogger("race.errors")->msgcount(), sends * 2);
  std::int64_t shared = 0;
  for (int k = 0; k < 7; ++k) shared += NamedLogger("race.shared." + std::to_string(k))->msgcount();
  EXPECT_EQ(shared, sends);

  tLogClassCFG* entry = NamedLogger("race.errors")->MyCFG();
  EXPECT_EQ(entry->ErrorCOunt(), entry->MaxErrors());
  EXPECT_EQ(LogConfig->ErrorCount() - configErrors, sends);
  // Every host notification arrived.
  EXPECT_EQ(static_cast<std::int64_t>(sent.Lines().size()), sends * 3);
}

}  // namespace
}  // namespace wisp::testing
