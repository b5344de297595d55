// The log store: what goes in comes back field for field, the search terms,
// retention, files that are not ours, and a store that cannot be written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "rtl/DateTime.h"
#include "tests/broker/BrokerKit.h"
#include "tests/broker/StoreKit.h"
#include "tools/wisp-broker/Broker.h"
#include "tools/wisp-broker/LogStore.h"
#include "tools/wisp-broker/Sqlite.h"
#include "tools/wisp-broker/StoreWriter.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;
using namespace std::chrono_literals;

// Exercises TLogStore directly and through TStoreWriter and TLogBroker. Records written in a run
// must read back unchanged, search terms parsed by ParseQuery must select the right records, and
// retention must trim by age and by size. Files that are not this broker's log must be refused
// with no byte changed. A store opens in Write or Read mode; in direct use, StartRun opens a run
// and Write stamps its records with that run and their ids. TStoreWriter takes records from
// RecordReceived or from a broker it is added to as a sink, reports a failing store once, keeps
// records waiting until the path works, and Flush reports whether the waiting records got written.
std::vector<uint8_t> Bytes(const std::string& AText) {
  return std::vector<uint8_t>(AText.begin(), AText.end());
}

// An empty TLogQuery matches every record.
std::vector<TReceivedRecord> All(TLogStore& AStore) { return AStore.Find(TLogQuery{}); }

size_t Found(TLogStore& AStore, const std::string& ATerms) {
  // Terms are read with 46000.5 as now, a time after the records written here. A parse error is
  // ignored, and whatever query came back is used.
  return AStore.Find(ParseQuery(ATerms, 46000.5).Query).size();
}

// Runs SQL on the file as any other program would: no defensive settings.
void RawSql(const std::string& APath, const std::string& ASql) {
  // No defensive settings are applied, so this can plant schema objects that the store would
  // refuse.
  sqlite3* db = nullptr;
  sqlite3_open(APath.c_str(), &db);
  char* error = nullptr;
  sqlite3_exec(db, ASql.c_str(), nullptr, nullptr, &error);
  // Any SQL error fails the test and names the statement.
  EXPECT_EQ(error, nullptr) << error << " in " << ASql;
  sqlite3_free(error);
  sqlite3_close(db);
}

// A store of this broker holding ATexts, written and closed.
void MakeStore(const std::string& APath, const std::vector<std::string>& ATexts = {"stored"}) {
  // The store is destroyed at return, before the caller touches the file.
  TLogStore store(APath, TLogStore::TMode::Write);
  store.StartRun(46000, "tcp://*:7337");
  std::vector<TReceivedRecord> records;
  for (const std::string& text : ATexts) records.push_back(Stored(text));
  store.Write(records, {});
}

TEST(LogStore, RecordsOfEveryKindComeBackFieldForField) {
  TTempDir dir;
  std::vector<TReceivedRecord> records;
  // Text as it came from the network: control characters, UTF-8, a NUL.
  records.push_back(Stored(std::string("two\r\nlines \x1b[31m \xC3\xBC \0 end", 24)));
  auto list = Stored("a string list", TgoLogLevel::Info);
  list.Record.DataFormat = DATA_FORMAT_STRING_LIST;
  list.Record.Data = Bytes("one,\"two words\",\"say \"\"hi\"\"\"");
  records.push_back(list);
  auto binary = Stored("bytes", TgoLogLevel::Warning);
  binary.Record.DataFormat = DATA_FORMAT_BINARY;
  binary.Record.Data = {0x00, 0x01, 0xFF, 0x00};
  binary.Record.MessageData = {0x00, 0x7F};
  records.push_back(binary);
  auto object = Stored("an object", TgoLogLevel::Error);
  object.Record.DataFormat = DATA_FORMAT_OBJECT;
  object.Record.Data = CompressText("{\"@Class\":\"TProbe\",\"Name\":\"x\"}");
  records.push_back(object);
  auto reply = Stored("", TgoLogLevel::Error, "");
  reply.Record.DataFormat = LOG_COMMAND_PING;
  reply.Record.Data = Bytes("AllGood");
  records.push_back(reply);
  auto connected = Stored("connected", TgoLogLevel::Error, "");
  connected.Record.DataFormat = DATA_FORMAT_CONNECTED;
  records.push_back(connected);
  records.push_back(Stored("Paint", LOG_LEVEL_ENTER_METHOD));
  // An undecodable request keeps only its arrival, sender, raw bytes and error, and no record
  // fields.
  TReceivedRecord raw;
  raw.Received = 46000.3;
  raw.Peer = "peer";
  raw.Service = "test";
  raw.Decoded = false;
  raw.Raw = {0x0A, 0x7F, 0x00};
  raw.Error = "truncated record";
  records.push_back(raw);
  // This connection is written with the records, and it is read back through run 1, the store's
  // first run.
  TClientConnection connection{0, 46000.2, {}};
  connection.Client.Number = 1;
  connection.Client.RoutingId = std::string("\x00\x01", 2);
  connection.Client.Service = "test";
  connection.Client.AppName = "probe";
  connection.Client.ProcessId = 4242;
  connection.Client.ClientID = 46000.5;

  std::vector<TReceivedRecord> expected;
  {
    TLogStore store(dir.File("log.sqlite"), TLogStore::TMode::Write);
    const int64_t run = store.StartRun(46000.1, "tcp://*:7337");
    // Write fills in Run and Id on the records it is given, so a copy is passed and compared
    // against the expected records. Ids start at 1 and follow the order of writing.
    auto written = records;
    store.Write(written, {connection});
    for (size_t i = 0; i < records.size(); ++i) {
      expected.push_back(records[i]);
      expected.back().Run = run;
      expected.back().Id = static_cast<int64_t>(i) + 1;
    }
    EXPECT_EQ(written, expected);
  }
  TLogStore reader(dir.File("log.sqlite"), TLogStore::TMode::Read);
  // A separate Read-mode store returns the same records, compared field for field.
  EXPECT_EQ(All(reader), expected);
  const auto connections = reader.Connections(1);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].Client.RoutingId, connection.Client.RoutingId);
  EXPECT_EQ(connections[0].Client.AppName, "probe");
  EXPECT_EQ(connections[0].Client.ProcessId, 4242u);
  EXPECT_EQ(connections[0].Client.ClientID, 46000.5);
  EXPECT_EQ(connections[0].Received, 46000.2);
}

// Doubles from the network that SQLite cannot keep as they are.
TEST(LogStore, OddNumbersComeBackAsSent) {
  TTempDir dir;
  TLogStore store(dir.File("log.sqlite"), TLogStore::TMode::Write);
  store.StartRun(46000.1, "");
  auto odd = Stored("odd numbers");
  // NaN, infinities, the top unsigned value and an out-of-range level must all round-trip. SQLite
  // stores a NaN REAL as NULL, so the store has to keep them some other way.
  odd.Record.TimeStamp = std::numeric_limits<double>::quiet_NaN();
  odd.Record.ClientID = -std::numeric_limits<double>::infinity();
  odd.Record.ProcessId = 0xFFFFFFFFu;
  odd.Record.Level = static_cast<TgoLogLevel>(-7);
  std::vector<TReceivedRecord> records{odd};
  store.Write(records, {});
  const auto back = All(store).at(0).Record;
  EXPECT_TRUE(std::isnan(back.TimeStamp));
  EXPECT_EQ(back.ClientID, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(back.ProcessId, 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<int>(back.Level), -7);
  // Its time for searches is its arrival.
  EXPECT_EQ(Found(store, "until=2025-12-09"), 1u);
}

// Two runs of records on 1 March 2026, searched at 21:36 that day.
class StoreSearch : public ::testing::Test {
 protected:
  // Day is a whole day and Now is 0.9 of a day later, 21:36. The first run starts at midnight, and
  // the second at 0.4 of a day, 09:36.
  void SetUp() override {
    Day = rtl::EncodeDate(2026, 3, 1);
    Now = Day + 0.9;
    TLogStore store(dir.File("log.sqlite"), TLogStore::TMode::Write);
    store.StartRun(Day, "run 1");
    std::vector<TReceivedRecord> first{
        At(Stored("alpha boot", TgoLogLevel::Info, "TAlpha", 1), 8, 0),
        App(At(Stored("beta warning here", TgoLogLevel::Warning, "TBeta", 2), 9, 30), "other")};
    store.Write(first, {});
    store.StartRun(Day + 0.4, "run 2");
    // The reply has an empty class and travels as Error, but searches see it as level Reply.
    auto reply = At(Stored("", TgoLogLevel::Error, "", 1), 10, 16);
    reply.Record.DataFormat = LOG_COMMAND_PING;
    // It carries no record, so only its arrival time places it, and no field term matches it.
    TReceivedRecord raw;
    raw.Received = Day + 10.35 / 24;  // 10:21
    raw.Decoded = false;
    raw.Error = "bad";
    std::vector<TReceivedRecord> second{
        At(Stored("gamma error: disk full", TgoLogLevel::Error, "TAlpha", 1), 10, 15), reply,
        At(Stored("entering Paint", LOG_LEVEL_ENTER_METHOD, "TBeta", 1), 10, 20), raw,
        At(Stored("delta \"quoted\" fyi", TgoLogLevel::FYI, "TAlpha", 2), 11, 0)};
    store.Write(second, {});
  }

  // The time stamp is the given hour and minute plus 30 seconds. Arrival is 0.00001 of a day
  // later, about 0.86 seconds.
  TReceivedRecord At(TReceivedRecord ARecord, int AHour, int AMinute) {
    ARecord.Record.TimeStamp = Day + rtl::EncodeTime(AHour, AMinute, 30, 0);
    ARecord.Received = ARecord.Record.TimeStamp + 0.00001;
    return ARecord;
  }
  static TReceivedRecord App(TReceivedRecord ARecord, const std::string& AApp) {
    ARecord.Record.AppName = AApp;
    return ARecord;
  }

  // The ids found: a..g stand for the records in the order written.
  std::string Found(const std::string& ATerms) {
    // A parse error comes back as text, so the tables can compare errors and ids alike.
    const TQueryParse parse = ParseQuery(ATerms, Now);
    if (!parse.Error.empty()) return "error: " + parse.Error;
    TLogStore store(dir.File("log.sqlite"), TLogStore::TMode::Read);
    std::string ids;
    for (const TReceivedRecord& r : store.Find(parse.Query))
      ids += static_cast<char>('a' + r.Id - 1);
    return ids;
  }

  TTempDir dir;
  double Day = 0;
  double Now = 0;
};

// level>=Warning finds b and c but not the reply d or the Enter record e, since neither is ranked,
// and level>=Info likewise leaves out d and e. Level names match without regard to case, but class
// does not. until=10:15 still holds c at 10:15:30, so a bound without seconds covers its whole
// minute. limit keeps the newest matches, such as f and g for limit=2. Text terms are
// case-insensitive words that must all match, with quotes for phrases and * for prefixes, and
// words like AND or NEAR( only fail to match.
TEST_F(StoreSearch, FiltersHoldTogether) {
  // a alpha boot       Info    TAlpha #1 run1 08:00
  // b beta warning     Warning TBeta  #2 run1 09:30 app "other"
  // c gamma error      Error   TAlpha #1 run2 10:15
  // d ping reply       (Error) ""     #1 run2 10:16
  // e entering Paint   Enter   TBeta  #1 run2 10:20
  // f undecodable                        run2 10:21 (arrival)
  // g delta fyi        FYI     TAlpha #2 run2 11:00
  const std::pair<const char*, const char*> cases[] = {
      {"", "abcdefg"},
      {"level=Error", "c"},
      {"level=error", "c"},
      {"level=Reply", "d"},
      {"level>=Warning", "bc"},
      {"level>=Info", "abcg"},
      {"level=Enter", "e"},
      {"class=TAlpha", "acg"},
      {"class=TAlpha level>=FYI", "cg"},
      {"class=\"TAlpha\"", "acg"},
      {"class=talpha", ""},
      {"app=other", "b"},
      {"client=1", "cde"},
      {"client=1 run=1", "a"},
      {"run=1", "ab"},
      {"since=10:00", "cdefg"},
      {"until=10:15", "abc"},
      {"since=2026-03-01T09:00 until=2026-03-01T10:16:30", "bcd"},
      {"since=2026-03-01", "abcdefg"},
      {"until=2026-02-28", ""},
      {"since=2026-03-02", ""},
      {"limit=2", "fg"},
      {"level>=Warning limit=1", "c"},
      {"  class=TBeta   limit=5 ", "be"},
      {"text:gamma", "c"},
      {"text:GAMMA", "c"},
      {"text:\"disk full\"", "c"},
      {"text:\"full disk\"", ""},
      {"text:al*", "a"},
      {"text:alpha text:boot", "a"},
      {"text:alpha text:gamma", ""},
      {"text:quoted", "g"},
      {"text:AND", ""},
      {"text:NEAR(", ""},
      {"text:error class=TAlpha", "c"},
  };
  for (const auto& [terms, expected] : cases) EXPECT_EQ(Found(terms), expected) << terms;
}

// Each bad term must give an error naming it or the rule it breaks. Times need two-digit hours,
// limit and client must be positive, and only level takes '>='.
TEST_F(StoreSearch, TermsNotUnderstoodAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"color=red", "unknown term 'color'"},
      {"level=Loud", "'level=Loud'"},
      {"level>=Enter", "level>= takes"},
      {"client=x", "'client=x'"},
      {"client=0", "'client=0'"},
      {"since=25:00", "'since=25:00'"},
      {"until=2026-13-01", "'until=2026-13-01'"},
      {"since=9:00", "'since=9:00'"},
      {"limit=0", "'limit=0'"},
      {"text:", "'text:'"},
      {"text:\"open phrase", "unclosed quote"},
      {"class>=X", "only level takes '>='"},
      {"class:X", "only text: takes"},
      {"bogus", "'bogus' is not understood"},
      {"level<Error", "'level<Error' is not understood"},
      {"text:\"a\"b", "is not understood"},
  };
  for (const auto& [terms, part] : cases) {
    const std::string found = Found(terms);
    EXPECT_NE(found.find("error: "), std::string::npos) << terms;
    EXPECT_NE(found.find(part), std::string::npos) << terms << ": " << found;
  }
}

// Records are five days old, three days old and new. With KeepDays 4, the writer's retention
// removes only the five-day-old one.
TEST(LogStore, RetentionByAgeAndBySize) {
  TTempDir dir;
  const double now = rtl::Now();
  {
    TLogStore store(dir.File("age.sqlite"), TLogStore::TMode::Write);
    store.StartRun(now - 5, "");
    std::vector<TReceivedRecord> records{Stored("five days", TgoLogLevel::Info, "T", 1, now - 5),
                                         Stored("three days", TgoLogLevel::Info, "T", 1, now - 3),
                                         Stored("today", TgoLogLevel::Info, "T", 1, now)};
    store.Write(records, {});
  }
  {
    TCapturedOutput quiet;
    TStoreSettings settings;
    settings.Path = dir.File("age.sqlite");
    settings.KeepDays = 4;
    TStoreWriter writer(settings, quiet);
    writer.Start();
    TLogStore reader(settings.Path, TLogStore::TMode::Read);
    // Retention runs on the writer's own schedule, so the test polls instead of checking once.
    EXPECT_TRUE(WaitUntil([&] { return reader.RecordCount() == 2; })) << reader.RecordCount();
    EXPECT_EQ(All(reader).front().Record.MessageText, "three days");
  }

  // Size: a few megabytes of records, kept to one.
  TCapturedOutput quiet;
  TStoreSettings settings;
  settings.Path = dir.File("size.sqlite");
  // Retention runs every 20 ms against a 1 MB limit while 12000 records of over 300 bytes each,
  // several megabytes in all, arrive.
  settings.KeepMB = 1;
  settings.RetentionInterval = 20ms;
  TStoreWriter writer(settings, quiet);
  writer.Start();
  for (int i = 0; i < 12000; ++i)
    writer.RecordReceived(Stored("record " + std::to_string(i) + " " + std::string(300, 'x')));
  // Flush must succeed, so the last record is in the file before it is read.
  ASSERT_TRUE(writer.Flush());
  TLogStore reader(settings.Path, TLogStore::TMode::Read);
  EXPECT_TRUE(WaitUntil([&] { return reader.UsedBytes() <= 1024 * 1024; }))
      << reader.UsedBytes();
  const auto kept = All(reader);
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), 12000u);
  EXPECT_EQ(kept.back().Record.MessageText.substr(0, 13), "record 11999 ");
  // Ids running without a gap from first to last show that retention removes records only from the
  // oldest end.
  EXPECT_EQ(kept.back().Id - kept.front().Id + 1, static_cast<int64_t>(kept.size()))
      << "the oldest go first, nothing from the middle";
}

// A file that is not our log is refused and left exactly as it was.
TEST(LogStore, FilesNotOursAreRefusedUntouched) {
  TTempDir dir;
  std::string garbage;
  for (int i = 0; i < 300; ++i) garbage += "this is not a database " + std::to_string(i) + "\n";
  WriteFile(dir.File("garbage.sqlite"), garbage);

  // These files are built with a plain connection, and errors are ignored because the files only
  // need to exist in some shape.
  const auto makeDb = [&](const std::string& AName, const std::string& ASql) {
    sqlite3* db = nullptr;
    sqlite3_open(dir.File(AName).c_str(), &db);
    sqlite3_exec(db, ASql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  makeDb("foreign.sqlite", "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine');");
  // The application_id is the one the store's messages treat as its own. user_version 99 reads as
  // a newer schema, and no user_version reads as version 0.
  makeDb("newer.sqlite",
         "PRAGMA application_id=1464423248; PRAGMA user_version=99; CREATE TABLE x (y);");
  makeDb("older.sqlite", "PRAGMA application_id=1464423248; CREATE TABLE x (y);");
  // Our ids, but something more in the schema that would run or mislead.
  const std::pair<const char*, const char*> planted[] = {
      {"trigger.sqlite",
       "CREATE TRIGGER planted AFTER INSERT ON records BEGIN DELETE FROM runs; END;"},
      {"view.sqlite", "CREATE VIEW planted AS SELECT * FROM records;"},
      {"index.sqlite", "CREATE INDEX planted ON records(app);"},
      {"column.sqlite", "ALTER TABLE records ADD COLUMN planted TEXT;"},
      {"dropped.sqlite", "DROP INDEX records_time;"},
  };
  for (const auto& [name, sqlText] : planted) {
    // Each file starts as a real store of this broker and then gains, loses or changes one schema
    // object.
    MakeStore(dir.File(name));
    RawSql(dir.File(name), sqlText);
  }
  {
    // A store whose header was overwritten halfway through.
    TLogStore store(dir.File("damaged.sqlite"), TLogStore::TMode::Write);
  }
  // Overwriting the first 100 bytes destroys the SQLite file header, so the file no longer opens
  // as a database.
  std::string damaged = ReadFile(dir.File("damaged.sqlite"));
  for (size_t i = 0; i < 100; ++i) damaged[i] = static_cast<char>(0xA5);
  WriteFile(dir.File("damaged.sqlite"), damaged);

  const std::pair<const char*, const char*> cases[] = {
      {"garbage.sqlite", "is not a wisp log database"},
      {"damaged.sqlite", "is not a wisp log database"},
      {"foreign.sqlite", "is not a wisp log database (it holds other data)"},
      {"newer.sqlite", "written by a newer wisp-broker (schema 99"},
      {"older.sqlite", "version 0 that this broker cannot upgrade"},
      {"trigger.sqlite", "(it holds the trigger 'planted', which this broker does not make)"},
      {"view.sqlite", "(it holds the view 'planted', which this broker does not make)"},
      {"index.sqlite", "(it holds the index 'planted', which this broker does not make)"},
      {"column.sqlite", "(its table 'records' is not as this broker makes it)"},
      {"dropped.sqlite", "(it has no index 'records_time')"},
  };
  for (const auto& [name, message] : cases) {
    const std::string path = dir.File(name);
    const std::string before = ReadFile(path);
    // Both modes must refuse the file with its own reason and with the words 'left as it is'.
    for (const auto mode : {TLogStore::TMode::Write, TLogStore::TMode::Read}) {
      try {
        TLogStore store(path, mode);
        ADD_FAILURE() << name << " was taken";
      } catch (const EStoreRefused& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("left as it is"), std::string::npos) << e.what();
      }
    }
    // The file's bytes must be unchanged after both attempts.
    EXPECT_EQ(ReadFile(path), before) << name;
    // A read-only look at a store in WAL mode may leave its -wal behind, empty.
    const std::string wal = path + "-wal";
    EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0) << name;
  }
}

// Every connection distrusts the file: its schema's SQL gets no unsafe
// functions, nothing loads code, and the schema cannot be written by hand.
TEST(LogStore, ConnectionsAreDefensive) {
  TTempDir dir;
  sql::Database db(dir.File("any.sqlite"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // trusted_schema is off even on a fresh file, so SQL stored in the schema cannot call functions
  // that have side effects.
  EXPECT_EQ(db.Scalar("PRAGMA trusted_schema"), 0);
  db.Exec("CREATE TABLE t (x)");
  // Loading an extension, rewriting sqlite_schema through writable_schema, and creating and
  // reading a view must each throw sql::Error.
  const char* refused[] = {
      "SELECT load_extension('libm.so.6')",
      "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE TABLE t (y)'",
      "CREATE VIEW v AS SELECT 1; SELECT * FROM v",
  };
  for (const char* sqlText : refused) EXPECT_THROW(db.Exec(sqlText), sql::Error) << sqlText;
}

// A search opens the file read-only: even a store call that writes fails there.
TEST(LogStore, ASearchCannotWrite) {
  TTempDir dir;
  const std::string path = dir.File("log.sqlite");
  MakeStore(path, {"one", "two"});
  TLogStore reader(path, TLogStore::TMode::Read);
  try {
    // A Read-mode store must fail this delete with SQLITE_READONLY. The low byte is compared
    // because the code may be an extended result code.
    reader.DeleteReceivedBefore(1e9);
    ADD_FAILURE() << "a search deleted";
  } catch (const sql::Error& e) {
    EXPECT_EQ(e.Code() & 0xFF, SQLITE_READONLY) << e.what();
  }
  EXPECT_EQ(All(reader).size(), 2u);
}

// A store of version 1 kept its index with a trigger, which no connection
// may run now: a search reads it as it is, the writer drops the trigger, and
// the index follows retention without it.
TEST(LogStore, AVersion1StoreIsUpgradedByItsWriter) {
  TTempDir dir;
  const std::string path = dir.File("v1.sqlite");
  MakeStore(path, {"old words", "newer words"});
  // Adds the version-1 trigger that removes deleted rows' text from the full-text index, and marks
  // the schema as version 1.
  RawSql(path,
         "CREATE TRIGGER records_text_delete AFTER DELETE ON records WHEN old.text IS NOT NULL "
         "BEGIN\n  INSERT INTO records_text(records_text, rowid, text) VALUES ('delete', "
         "old.id, old.text);\nEND; PRAGMA user_version=1;");
  const std::string before = ReadFile(path);
  {
    // A reader accepts the version-1 file and searches it without changing a byte.
    TLogStore reader(path, TLogStore::TMode::Read);
    EXPECT_EQ(Found(reader, "text:words"), 2u);
  }
  EXPECT_EQ(ReadFile(path), before);

  TLogStore writer(path, TLogStore::TMode::Write);
  // Opening for writing upgrades the file, and deleting everything must still empty the full-text
  // index without the trigger.
  EXPECT_EQ(writer.DeleteReceivedBefore(1e9), 2);
  EXPECT_EQ(Found(writer, "text:words"), 0u);
  sql::Database check(path, SQLITE_OPEN_READWRITE);
  // After the upgrade the schema is version 2 and holds no trigger.
  EXPECT_EQ(check.Scalar("PRAGMA user_version"), 2);
  EXPECT_EQ(check.Scalar("SELECT count(*) FROM sqlite_schema WHERE type = 'trigger'"), 0);
  // integrity-check is the FTS5 command that checks the index against its content, and Exec throws
  // if they disagree.
  check.Exec("INSERT INTO records_text (records_text) VALUES ('integrity-check')");
}

// The database cannot be created: the broker goes on receiving and printing,
// says so once, keeps the records and writes them when the path works again.
// A store whose folder is a file until Unblock makes it a folder.
struct TBlockedStore {
  TTempDir Dir;
  std::string Blocker = Dir.File("blocker");
  TStoreSettings Settings;
  // A path below a regular file cannot be created, so every open fails until Unblock. The short
  // RetryInterval makes the writer try again soon.
  TBlockedStore() {
    WriteFile(Blocker, "a file where a folder should be");
    Settings.Path = Blocker + "/log.sqlite";
    Settings.RetryInterval = 20ms;
  }
  void Unblock() {
    std::filesystem::remove(Blocker);
    std::filesystem::create_directory(Blocker);
  }
};

// Records keep reaching the console while the store cannot open, and the failure is reported once.
// Once the folder exists, both waiting records are written, together with their client's
// connection.
TEST(LogStore, AnUnwritableStoreNeverStopsTheBroker) {
  TBlockedStore blocked;
  const TStoreSettings& settings = blocked.Settings;
  TCapturedOutput output;
  TStoreWriter writer(settings, output);
  writer.Start();
  TClientTable clients;
  TLogBroker broker(output, clients);
  broker.AddSink(writer);
  const int port = FreePort();
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(broker.Start(endpoint));
  TRawClient client(endpoint);
  client.SendRecord("test", LogRecord("while the disk is away"));
  EXPECT_TRUE(output.WaitFor("probe#1: while the disk is away")) << output.Text();
  // Flush gives up after 200 ms and returns false, since nothing can be written yet.
  EXPECT_FALSE(writer.Flush(200ms));
  client.SendRecord("test", LogRecord("still receiving"));
  EXPECT_TRUE(output.WaitFor("probe#1: still receiving")) << output.Text();

  const std::string text = output.Text();
  const std::string report = "!! log store: cannot open " + settings.Path;
  ASSERT_NE(text.find(report), std::string::npos) << text;
  // The first and last '!! log store' lines must be the same one, so repeated retries are reported
  // only once.
  EXPECT_EQ(text.find(report), text.rfind("!! log store")) << "reported once: " << text;

  blocked.Unblock();
  EXPECT_TRUE(output.WaitFor("-- log store: writing to " + settings.Path + " again"))
      << output.Text();
  ASSERT_TRUE(writer.Flush());
  TLogStore reader(settings.Path, TLogStore::TMode::Read);
  const auto stored = All(reader);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Record.MessageText, "while the disk is away");
  EXPECT_EQ(stored[1].Record.MessageText, "still receiving");
  EXPECT_EQ(stored[1].Client, 1);
  // The client's connection is stored under the run of the first record.
  EXPECT_EQ(reader.Connections(stored[0].Run).size(), 1u);
}

// While the store fails, what waits is bounded in bytes as well as in count:
// big records push the oldest out, counted, and the newest are written once
// the store works again.
TEST(LogStore, RecordsWaitingForAFailingStoreKeepToTheirBytes) {
  TBlockedStore blocked;
  TStoreSettings& settings = blocked.Settings;
  // Under a 4 MiB limit only three or four of the twenty 1 MiB records fit, so 16 or 17 are
  // dropped.
  settings.MaxWaitingBytes = 4 * 1024 * 1024;
  TCapturedOutput output;
  TStoreWriter writer(settings, output);
  writer.Start();
  for (int i = 0; i < 20; ++i)
    writer.RecordReceived(Stored("big " + std::to_string(i) + std::string(1024 * 1024, 'x')));
  EXPECT_GE(writer.Dropped(), 16u);
  EXPECT_LE(writer.Dropped(), 17u);
  blocked.Unblock();
  ASSERT_TRUE(writer.Flush());
  TLogStore reader(settings.Path, TLogStore::TMode::Read);
  const auto stored = All(reader);
  ASSERT_EQ(stored.size(), 20u - writer.Dropped());
  // The newest record is kept, so dropping starts with the oldest.
  EXPECT_EQ(stored.back().Record.MessageText.substr(0, 7), "big 19x");
  // After recovery, the output reports how many records were dropped.
  EXPECT_TRUE(output.WaitFor(std::to_string(writer.Dropped()) +
                             " records were dropped while it failed"))
      << output.Text();
}

// What a client sends that cannot be read is stored raw with its error.
TEST(LogStore, UndecodableRequestsAreStoredRaw) {
  TTempDir dir;
  TCapturedOutput output;
  TStoreSettings settings;
  settings.Path = dir.File("log.sqlite");
  TStoreWriter writer(settings, output);
  writer.Start();
  TClientTable clients;
  TLogBroker broker(output, clients);
  broker.AddSink(writer);
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreePort());
  ASSERT_TRUE(broker.Start(endpoint));
  TRawClient client(endpoint);
  // The first request carries record bytes that do not decode, and the second carries no record
  // frame. Both must still be stored.
  client.SendFrames({std::string(1, '\x05'), "test", std::string("\x0A\x7F\x01", 3)});
  client.SendFrames({std::string(1, '\x05'), "lonely"});
  ASSERT_TRUE(output.WaitFor("carries no record")) << output.Text();
  ASSERT_TRUE(writer.Flush());
  TLogStore reader(settings.Path, TLogStore::TMode::Read);
  const auto stored = All(reader);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_FALSE(stored[0].Decoded);
  EXPECT_EQ(stored[0].Raw, (std::vector<uint8_t>{0x0A, 0x7F, 0x01}));
  EXPECT_FALSE(stored[0].Error.empty());
  EXPECT_EQ(stored[0].Service, "test");
  EXPECT_FALSE(stored[1].Decoded);
  EXPECT_TRUE(stored[1].Raw.empty());
  EXPECT_EQ(stored[1].Error, "the request carries no record");
}

}  // namespace
}  // namespace wisp::broker

namespace wisp::broker {
namespace {

// A client's connection notice travels at level 3, but no level search finds
// it: it is no error.
TEST(StoreSearchLevels, AConnectionNoticeIsNoError) {
  test::TTempDir dir;
  {
    TLogStore store(dir.File("log.sqlite"), TLogStore::TMode::Write);
    store.StartRun(46000.1, "tcp://127.0.0.1:1");
    TReceivedRecord notice = test::Stored("connected", TgoLogLevel::Error);
    notice.Record.DataFormat = DATA_FORMAT_CONNECTED;
    std::vector<TReceivedRecord> records{notice, test::Stored("a real error", TgoLogLevel::Error)};
    std::vector<TClientConnection> connections;
    store.Write(records, connections);
  }
  TLogStore store(dir.File("log.sqlite"), TLogStore::TMode::Read);
  // The notice travels as Error, yet level searches skip it and find only the real error.
  for (const char* terms : {"level>=Warning", "level=Error"}) {
    const auto found = store.Find(ParseQuery(terms, 46001).Query);
    ASSERT_EQ(found.size(), 1u) << terms;
    EXPECT_EQ(found[0].Record.MessageText, "a real error");
  }
}

}  // namespace
}  // namespace wisp::broker
