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
  // Broker commands run on the protocol thread through the client that was
  // created last before the cloud logger.
  tlogtest commands(true);
  commands.Send("creates the cloud logger");
  TgoCloudLogger* cloud = CloudLog::Logger();
  ASSERT_NE(cloud, nullptr);
  sent.Clear();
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
  threads.emplace_back([cloud] {
    const tgoCommandInEvent handler = cloud->onTolmCmd();
    for (int i = 0; i < kRounds; ++i) {
      std::string reply = "All Good";
      handler(cloud, "status", reply);
    }
  });
  // Meanwhile the GUI thread reads what the others write.
  for (int i = 0; i < 50; ++i) {
    (void)LogConfig->LastError();
    (void)NamedLogger("race.errors")->MyCFG()->ErrorsSnapshot();
    (void)Watcher->msgwatch()->LastMsg();
  }
  for (auto& th : threads) th.join();

  const std::int64_t sends = kThreads * kRounds;
  EXPECT_EQ(TotalMessageCount - total, sends * 4 + kRounds);
  EXPECT_EQ(Watcher->msgwatch()->count() - watched, sends * 4 + kRounds);
  EXPECT_EQ(commands.msgcount(), 1 + kRounds);
  EXPECT_EQ(logtest->msgcount() - master, sends);
  EXPECT_EQ(NamedLogger("race.errors")->msgcount(), sends * 2);
  std::int64_t shared = 0;
  for (int k = 0; k < 7; ++k) shared += NamedLogger("race.shared." + std::to_string(k))->msgcount();
  EXPECT_EQ(shared, sends);

  tLogClassCFG* entry = NamedLogger("race.errors")->MyCFG();
  EXPECT_EQ(entry->ErrorCOunt(), entry->MaxErrors());
  EXPECT_EQ(LogConfig->ErrorCount() - configErrors, sends);
  // Every host notification arrived.
  EXPECT_EQ(static_cast<std::int64_t>(sent.Lines().size()), sends * 3 + kRounds);
}

}  // namespace
}  // namespace wisp::testing
