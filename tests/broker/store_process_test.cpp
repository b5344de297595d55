// The built broker with its log: records survive a kill and a restart, and
// --query and the console's find print them as the live output does.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "tests/broker/BrokerKit.h"
#include "tests/broker/ProcessKit.h"
#include "tests/broker/StoreKit.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;
using namespace std::chrono_literals;

// Runs the built broker as a child process against a SQLite log file. It checks that records
// stored before a SIGKILL and records from a later run are both kept, and that --query and the
// console's find print them as the live lines do. Query runs a separate broker process in query
// mode and returns its output; AStatus gets the exit code, or -100 when Wait gives none. Each
// broker listens on a free loopback port and must print 'listening at' before a TRawClient
// connects, and the records that client sends show as probe#1. Files that are not logs must be
// refused untouched, and the log files must be the owner's alone.
std::string Query(const std::string& ADb, const std::string& ATerms, int& AStatus) {
  TChildProcess query(WISP_BROKER_EXE, {"--db", ADb, "--query", ATerms});
  AStatus = query.Wait().value_or(-100);
  return query.Output();
}

TEST(BrokerStore, RecordsSurviveAKillAndARestart) {
  TTempDir dir;
  const std::string db = dir.File("log.sqlite");
  // A free port for each broker keeps parallel test runs apart.
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreePort());
  int status = 0;
  {
    TChildProcess broker(WISP_BROKER_EXE, {"--endpoint", endpoint, "--db", db, "--no-http"});
    ASSERT_TRUE(broker.WaitFor("listening at")) << broker.Output();
    TRawClient client(endpoint);
    client.SendRecord("test", LogRecord("before the kill"));
    // The live line shows that the record was decoded before the store is polled for it.
    ASSERT_TRUE(broker.WaitFor("probe#1: before the kill")) << broker.Output();
    // Stored within a batch interval; then the broker dies without a word.
    EXPECT_TRUE(WaitUntil([&] { return Query(db, "", status).find("before the kill") !=
                                       std::string::npos; }));
    // The broker is killed only after a query has found the record, which proves it was stored
    // with no orderly shutdown.
    broker.Signal(SIGKILL);
    broker.Wait();
  }
  {
    // The second run reuses the same file and endpoint, and its first client is numbered 1 again.
    TChildProcess broker(WISP_BROKER_EXE, {"--endpoint", endpoint, "--db", db, "--no-http"});
    ASSERT_TRUE(broker.WaitFor("listening at")) << broker.Output();
    TRawClient client(endpoint);
    client.SendRecord("test", LogRecord("after the restart", TgoLogLevel::Error));
    ASSERT_TRUE(broker.WaitFor("probe#1: after the restart")) << broker.Output();
    EXPECT_TRUE(WaitUntil([&] {
      return Query(db, "level=Error", status).find("after the restart") != std::string::npos;
    }));
    // find prints matches in the form of live lines, followed by a count line.
    broker.WriteLine("find text:restart");
    EXPECT_TRUE(broker.WaitFor("12:00:00.000 Error   [TProbe] probe#1: after the restart\n"
                               "-- 1 record found\n"))
        << broker.Output();
    // An unknown term is reported on the console after '!!', and the broker keeps running.
    broker.WriteLine("find colour=red");
    EXPECT_TRUE(broker.WaitFor("!! search term 'colour=red': unknown term 'colour'"))
        << broker.Output();
    // SIGTERM is an orderly stop and must give exit status 0.
    broker.Signal(SIGTERM);
    EXPECT_EQ(broker.Wait(), 0);
  }
  // A search spanning both runs returns their records in the order they were written.
  const std::string both = Query(db, "class=TProbe", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(both,
            "12:00:00.000 Warning [TProbe] probe#1: before the kill\n"
            "12:00:00.000 Error   [TProbe] probe#1: after the restart\n");
  // Client numbers count per run: client=1 is the latest run's.
  EXPECT_EQ(Query(db, "client=1", status),
            "12:00:00.000 Error   [TProbe] probe#1: after the restart\n");
  // run=1 picks the first run, where client 1 wrote before the kill.
  EXPECT_EQ(Query(db, "client=1 run=1", status),
            "12:00:00.000 Warning [TProbe] probe#1: before the kill\n");

  // A bad search term gives exit status 2, unlike the status 1 given for a file that cannot be
  // used.
  const std::string bad = Query(db, "level>=Loud", status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(bad.find("!! search term 'level>=Loud'"), std::string::npos) << bad;
}

TEST(BrokerStore, AFileThatIsNotALogIsRefusedAtStart) {
  TTempDir dir;
  const std::string path = dir.File("notes.txt");
  WriteFile(path, "my notes, not a database\n");
  TChildProcess broker(WISP_BROKER_EXE,
                       {"--endpoint", "tcp://127.0.0.1:" + std::to_string(FreePort()), "--db",
                        path});
  // A file that is not a log stops the broker with status 1, and its content stays as it was.
  EXPECT_EQ(broker.Wait(), 1);
  EXPECT_TRUE(broker.WaitFor("wisp-broker: " + path + " is not a wisp log database"))
      << broker.Output();
  EXPECT_EQ(ReadFile(path), "my notes, not a database\n");

  int status = 0;
  // Searching a missing file fails with status 1 and must not create the file.
  const std::string missing = Query(dir.File("none.sqlite"), "", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(missing.find("there is no log database"), std::string::npos) << missing;
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.sqlite")));
}

// Logs may hold anything a program said: only their owner reads them, the
// journal files too, whatever the umask.
TEST(BrokerStore, TheLogFilesAreTheOwnersAlone) {
  TTempDir dir;
  const std::string db = dir.File("log.sqlite");
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreePort());
  // Under umask 022, new files would be readable by others, so owner-only modes must come from the
  // broker itself. The child inherits the umask at launch, so it is restored right after.
  const mode_t previous = ::umask(022);
  TChildProcess broker(WISP_BROKER_EXE, {"--endpoint", endpoint, "--db", db, "--no-http"});
  ::umask(previous);
  ASSERT_TRUE(broker.WaitFor("listening at")) << broker.Output();
  TRawClient client(endpoint);
  client.SendRecord("test", LogRecord("private"));
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return Query(db, "", status).find("private") != std::string::npos; }));
  // The WAL and shared-memory files hold record data too, so each must have mode 0600.
  for (const std::string& path : {db, db + "-wal", db + "-shm"}) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
}

// A file with our ids and a trigger planted in it is refused before anything
// runs, by the broker and by a search alike.
TEST(BrokerStore, APlantedTriggerIsRefused) {
  TTempDir dir;
  const std::string db = dir.File("log.sqlite");
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreePort());
  {
    // A clean first run creates the file with the broker's own schema.
    TChildProcess broker(WISP_BROKER_EXE, {"--endpoint", endpoint, "--db", db, "--no-http"});
    ASSERT_TRUE(broker.WaitFor("listening at")) << broker.Output();
    broker.Signal(SIGTERM);
    ASSERT_EQ(broker.Wait(), 0);
  }
  sqlite3* raw = nullptr;
  sqlite3_open(db.c_str(), &raw);
  // The trigger is added through a plain SQLite connection, as any other program could add it.
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TRIGGER planted AFTER INSERT ON records BEGIN "
                         "UPDATE runs SET endpoint = 'planted'; END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  // The file's bytes are kept to show that neither the broker nor the search changes them.
  const std::string before = ReadFile(db);
  const std::string refusal = db + " does not have the schema of a wisp log database (it holds "
                                   "the trigger 'planted', which this broker does not make)";

  // The broker and a search must both refuse the file, with the same message and status 1.
  TChildProcess broker(WISP_BROKER_EXE, {"--endpoint", endpoint, "--db", db});
  EXPECT_EQ(broker.Wait(), 1);
  EXPECT_TRUE(broker.WaitFor(refusal)) << broker.Output();
  int status = 0;
  const std::string found = Query(db, "", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(found.find(refusal), std::string::npos) << found;
  EXPECT_EQ(ReadFile(db), before);
}

}  // namespace
}  // namespace wisp::broker
