#include "tools/wisp-broker/LogStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>
#include <variant>

#include "tools/wisp-broker/Sqlite.h"
#include "tools/wisp-broker/TextDump.h"

namespace wisp::broker {
namespace {

// "WISP": tells our databases from any other SQLite file.
constexpr int64_t APPLICATION_ID = 0x57495350;

// Version 2. An upgrade to a later version adds a step that turns the
// previous version into it, run in one transaction with the version change.
constexpr const char* SCHEMA_V2 = R"sql(
CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  started REAL NOT NULL,
  endpoint TEXT NOT NULL
);
CREATE TABLE connections (
  id INTEGER PRIMARY KEY,
  run INTEGER NOT NULL,
  client INTEGER NOT NULL,
  received REAL NOT NULL,
  peer BLOB NOT NULL,
  service TEXT NOT NULL,
  app TEXT NOT NULL,
  process_id INTEGER NOT NULL,
  client_id REAL NOT NULL
);
CREATE TABLE records (
  id INTEGER PRIMARY KEY,
  run INTEGER NOT NULL,
  client INTEGER NOT NULL,
  received REAL NOT NULL,
  time REAL NOT NULL,
  peer BLOB NOT NULL,
  service TEXT NOT NULL,
  level INTEGER,
  process_id INTEGER,
  thread_id INTEGER,
  app TEXT,
  time_stamp REAL,
  data_format INTEGER,
  data BLOB,
  log_class TEXT,
  client_id REAL,
  message_data BLOB,
  text TEXT,
  raw BLOB,
  error TEXT
);
CREATE INDEX records_class ON records(log_class, level);
CREATE INDEX records_client ON records(run, client);
CREATE INDEX records_time ON records(time);
CREATE VIRTUAL TABLE records_text USING fts5(text, content='records', content_rowid='id', columnsize=0);
)sql";

// Version 1 was version 2 with this trigger keeping the full-text index in
// step. A trigger may write to a virtual table only where the schema is
// trusted, and no connection trusts it: the store now unindexes what it
// deletes itself.
constexpr const char* SCHEMA_V1_TRIGGER = R"sql(
CREATE TRIGGER records_text_delete AFTER DELETE ON records WHEN old.text IS NOT NULL BEGIN
  INSERT INTO records_text(records_text, rowid, text) VALUES ('delete', old.id, old.text);
END;
)sql";

constexpr const char* RECORD_COLUMNS =
    "id, run, client, received, peer, service, level, process_id, thread_id, app, time_stamp, "
    "data_format, data, log_class, client_id, message_data, text, raw, error";

bool FileExists(const std::string& APath) {
  struct stat info {};
  return ::stat(APath.c_str(), &info) == 0;
}

// A new log is for its owner alone: SQLite gives its -wal and -shm files the
// mode of the database file, so they are private too. An existing file keeps
// the mode it has; when this cannot create it, SQLite's open says why.
void CreatePrivate(const std::string& APath) {
  const int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

// One schema entry as SQLite keeps it.
using TSchemaEntry = std::tuple<std::string, std::string, std::string, std::string>;

// What sqlite_schema holds, bar SQLite's own statistics tables (ANALYZE
// and PRAGMA optimize make them).
std::vector<TSchemaEntry> SchemaOf(sql::Database& ADb) {
  sql::Statement select(ADb.Handle(),
                        "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema "
                        "WHERE NOT (type = 'table' AND name IN ('sqlite_stat1', 'sqlite_stat4')) "
                        "ORDER BY type, name");
  std::vector<TSchemaEntry> entries;
  while (select.Step())
    entries.emplace_back(select.Text(0), select.Text(1), select.Text(2), select.Text(3));
  return entries;
}

std::vector<TSchemaEntry> MadeSchema(const std::string& ASql) {
  sql::Database memory(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  memory.Exec(ASql);
  return SchemaOf(memory);
}

// Version AVersion's schema as this broker makes it, taken from a database
// made in memory.
const std::vector<TSchemaEntry>& ExpectedSchema(int64_t AVersion) {
  static const std::vector<TSchemaEntry> v1 =
      MadeSchema(std::string(SCHEMA_V2) + SCHEMA_V1_TRIGGER);
  static const std::vector<TSchemaEntry> v2 = MadeSchema(SCHEMA_V2);
  return AVersion == 1 ? v1 : v2;
}

// How the schema found differs from the one expected; empty when it does not.
std::string SchemaDifference(const std::vector<TSchemaEntry>& AFound, int64_t AVersion) {
  const auto& expected = ExpectedSchema(AVersion);
  const auto named = [](const TSchemaEntry& AEntry) {
    return std::get<0>(AEntry) + " '" + std::get<1>(AEntry) + "'";
  };
  for (const TSchemaEntry& entry : AFound) {
    const auto same = std::find_if(expected.begin(), expected.end(), [&](const TSchemaEntry& A) {
      return std::get<0>(A) == std::get<0>(entry) && std::get<1>(A) == std::get<1>(entry);
    });
    if (same == expected.end())
      return "it holds the " + named(entry) + ", which this broker does not make";
    if (*same != entry) return "its " + named(entry) + " is not as this broker makes it";
  }
  for (const TSchemaEntry& entry : expected)
    if (std::find(AFound.begin(), AFound.end(), entry) == AFound.end())
      return "it has no " + named(entry);
  return {};
}

// The record's own time when it is a usable date-time, else its arrival.
double EffectiveTime(const TReceivedRecord& ARecord) {
  return ARecord.Decoded && IsUsableDateTime(ARecord.Record.TimeStamp)
             ? ARecord.Record.TimeStamp
             : ARecord.Received;
}

// SQLite keeps a NaN as NULL; a record's doubles are always bound, so a NULL
// there was a NaN from the network.
double RealOrNaN(const sql::Statement& AStatement, int AColumn) {
  return AStatement.IsNull(AColumn) ? std::numeric_limits<double>::quiet_NaN()
                                    : AStatement.Real(AColumn);
}

TReceivedRecord ReadRecord(const sql::Statement& AStatement) {
  TReceivedRecord r;
  r.Id = AStatement.Int(0);
  r.Run = AStatement.Int(1);
  r.Client = static_cast<int>(AStatement.Int(2));
  r.Received = AStatement.Real(3);
  r.Peer = AStatement.Text(4);
  r.Service = AStatement.Text(5);
  r.Decoded = AStatement.IsNull(18);
  if (!r.Decoded) {
    r.Raw = AStatement.Blob(17);
    r.Error = AStatement.Text(18);
    return r;
  }
  TgoLogMessageProtocol& m = r.Record;
  m.Level = static_cast<TgoLogLevel>(AStatement.Int(6));
  m.ProcessId = static_cast<uint32_t>(AStatement.Int(7));
  m.ThreadId = static_cast<uint32_t>(AStatement.Int(8));
  m.AppName = AStatement.Text(9);
  m.TimeStamp = RealOrNaN(AStatement, 10);
  m.DataFormat = static_cast<int32_t>(AStatement.Int(11));
  m.Data = AStatement.Blob(12);
  m.LogClass = AStatement.Text(13);
  m.ClientID = RealOrNaN(AStatement, 14);
  m.MessageData = AStatement.Blob(15);
  m.MessageText = AStatement.Text(16);
  return r;
}

}  // namespace

TLogStore::TLogStore(const std::string& APath, TMode AMode) : FPath(APath) {
  if (AMode == TMode::Read && !FileExists(APath))
    throw EStoreRefused("there is no log database " + APath);
  if (AMode == TMode::Write && !FileExists(APath)) CreatePrivate(APath);
  // Opening writes nothing: the checks below look before anything changes.
  // A search can never write.
  FDb = std::make_unique<sql::Database>(
      APath, (AMode == TMode::Write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                    : SQLITE_OPEN_READONLY) |
                 SQLITE_OPEN_NOMUTEX);
  sqlite3_busy_timeout(FDb->Handle(), 5000);
  CheckAndUpgrade(AMode);
  if (AMode == TMode::Write) {
    FDb->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;");
    FInsertRecord = std::make_unique<sql::Statement>(
        FDb->Handle(),
        "INSERT INTO records (run, client, received, time, peer, service, level, process_id, "
        "thread_id, app, time_stamp, data_format, data, log_class, client_id, message_data, "
        "text, raw, error) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        true);
    FIndexText = std::make_unique<sql::Statement>(
        FDb->Handle(),
        "INSERT INTO records_text (rowid, text) SELECT id, text FROM records "
        "WHERE id BETWEEN ? AND ? AND text IS NOT NULL");
    FInsertConnection = std::make_unique<sql::Statement>(
        FDb->Handle(),
        "INSERT INTO connections (run, client, received, peer, service, app, process_id, "
        "client_id) VALUES (?,?,?,?,?,?,?,?)");
  }
}

TLogStore::~TLogStore() {
  // Statements go before their connection.
  FInsertRecord.reset();
  FIndexText.reset();
  FInsertConnection.reset();
}

void TLogStore::CheckAndUpgrade(TMode AMode) {
  int64_t appId = 0, version = 0;
  std::vector<TSchemaEntry> schema;
  try {
    schema = SchemaOf(*FDb);
    appId = FDb->Scalar("PRAGMA application_id");
    version = FDb->Scalar("PRAGMA user_version");
  } catch (const sql::Error& e) {
    const int primary = e.Code() & 0xFF;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
      throw EStoreRefused(FPath + " is not a wisp log database (" + e.what() +
                          "); it was left as it is");
    throw;
  }
  if (schema.empty() && appId == 0 && version == 0) {
    if (AMode == TMode::Read) throw EStoreRefused(FPath + " holds no log records yet");
    CreateSchema();
    return;
  }
  if (appId != APPLICATION_ID)
    throw EStoreRefused(FPath + " is not a wisp log database (it holds other data); it was "
                        "left as it is");
  if (version > STORE_SCHEMA_VERSION)
    throw EStoreRefused(FPath + " was written by a newer wisp-broker (schema " +
                        std::to_string(version) + ", this broker knows up to " +
                        std::to_string(STORE_SCHEMA_VERSION) + "); it was left as it is");
  if (version < 1)
    throw EStoreRefused(FPath + " has a log schema of version " + std::to_string(version) +
                        " that this broker cannot upgrade; it was left as it is");
  // Whatever else the file holds (a trigger, a view, a changed table) would
  // run or mislead here.
  const std::string difference = SchemaDifference(schema, version);
  if (!difference.empty())
    throw EStoreRefused(FPath + " does not have the schema of a wisp log database (" +
                        difference + "); it was left as it is");
  if (version == 1 && AMode == TMode::Write) {
    sql::Transaction transaction(*FDb);
    FDb->Exec("DROP TRIGGER records_text_delete; PRAGMA user_version=2;");
    transaction.Commit();
  }
}

void TLogStore::CreateSchema() {
  // Larger pages: fewer page splits for a table that only grows at its end.
  FDb->Exec("PRAGMA page_size=16384");
  sql::Transaction transaction(*FDb);
  FDb->Exec(SCHEMA_V2);
  FDb->Exec("PRAGMA application_id=" + std::to_string(APPLICATION_ID) +
            "; PRAGMA user_version=" + std::to_string(STORE_SCHEMA_VERSION) + ";");
  transaction.Commit();
}

int64_t TLogStore::StartRun(double AStarted, const std::string& AEndpoint) {
  sql::Statement insert(FDb->Handle(), "INSERT INTO runs (started, endpoint) VALUES (?, ?)");
  insert.Bind(1, AStarted).Bind(2, AEndpoint).Run();
  FRun = sqlite3_last_insert_rowid(FDb->Handle());
  return FRun;
}

void TLogStore::Write(std::vector<TReceivedRecord>& ARecords,
                      const std::vector<TClientConnection>& AConnections) {
  sql::Transaction transaction(*FDb);
  for (const TClientConnection& c : AConnections) {
    sql::Statement& s = *FInsertConnection;
    s.Bind(1, FRun).Bind(2, static_cast<int64_t>(c.Client.Number)).Bind(3, c.Received);
    s.BindBlob(4, c.Client.RoutingId).Bind(5, c.Client.Service).Bind(6, c.Client.AppName);
    s.Bind(7, static_cast<int64_t>(c.Client.ProcessId)).Bind(8, c.Client.ClientID);
    s.Run();
  }
  for (TReceivedRecord& r : ARecords) {
    sql::Statement& s = *FInsertRecord;
    s.Bind(1, FRun).Bind(2, static_cast<int64_t>(r.Client)).Bind(3, r.Received);
    s.Bind(4, EffectiveTime(r)).BindBlob(5, r.Peer).Bind(6, r.Service);
    if (r.Decoded) {
      const TgoLogMessageProtocol& m = r.Record;
      s.Bind(7, static_cast<int64_t>(m.Level)).Bind(8, static_cast<int64_t>(m.ProcessId));
      s.Bind(9, static_cast<int64_t>(m.ThreadId)).Bind(10, m.AppName).Bind(11, m.TimeStamp);
      s.Bind(12, static_cast<int64_t>(m.DataFormat)).BindBlob(13, m.Data);
      s.Bind(14, m.LogClass).Bind(15, m.ClientID).BindBlob(16, m.MessageData);
      s.Bind(17, m.MessageText);
    } else {
      s.BindBlob(18, r.Raw).Bind(19, r.Error);
    }
    s.Run();
    r.Id = sqlite3_last_insert_rowid(FDb->Handle());
    r.Run = FRun;
  }
  if (!ARecords.empty()) {
    // The batch's texts go into the full-text index in one statement: far
    // cheaper than one index insert per record.
    FIndexText->Bind(1, ARecords.front().Id).Bind(2, ARecords.back().Id).Run();
  }
  transaction.Commit();
}

std::vector<TReceivedRecord> TLogStore::Find(const TLogQuery& AQuery) {
  std::vector<TReceivedRecord> result;
  Each(AQuery, [&](TReceivedRecord&& ARecord) {
    result.push_back(std::move(ARecord));
    return true;
  });
  return result;
}

void TLogStore::Each(const TLogQuery& AQuery,
                     const std::function<bool(TReceivedRecord&&)>& ARecord) {
  // Values are bound, never pasted into the text.
  using TValue = std::variant<int64_t, double, std::string>;
  std::string where = "1";
  std::vector<TValue> values;
  const auto add = [&](const std::string& ACondition, std::optional<TValue> AValue = {}) {
    where += " AND " + ACondition;
    if (AValue) values.push_back(std::move(*AValue));
  };
  const std::string reply = "data_format BETWEEN -6 AND -2";
  // Replies and connection notices carry no level of their own.
  const std::string levelless = "data_format BETWEEN -6 AND -1";

  switch (AQuery.LevelTest) {
    case TLogQuery::TLevelTest::Any:
      break;
    case TLogQuery::TLevelTest::Equal:
      add("level = ? AND NOT " + levelless, int64_t{AQuery.Level});
      break;
    case TLogQuery::TLevelTest::AtLeast:
      add("level BETWEEN ? AND 3 AND NOT " + levelless, int64_t{AQuery.Level});
      break;
    case TLogQuery::TLevelTest::Reply:
      add(reply);
      break;
  }
  if (AQuery.Class) add("log_class = ?", *AQuery.Class);
  if (AQuery.App) add("app = ?", *AQuery.App);
  if (AQuery.Run) {
    add("run = ?", *AQuery.Run);
  } else if (AQuery.Client) {
    add("run = (SELECT max(id) FROM runs)");
  }
  if (AQuery.Client) add("client = ?", int64_t{*AQuery.Client});
  if (AQuery.Since) add("time >= ?", *AQuery.Since);
  if (AQuery.Until) add("time < ?", *AQuery.Until);
  if (!AQuery.TextMatch.empty())
    add("id IN (SELECT rowid FROM records_text WHERE records_text MATCH ?)", AQuery.TextMatch);
  if (AQuery.AfterId > 0) add("id > ?", AQuery.AfterId);

  std::string sqlText = std::string("SELECT ") + RECORD_COLUMNS + " FROM records WHERE " + where;
  if (AQuery.Limit) {
    sqlText = "SELECT * FROM (" + sqlText + " ORDER BY id DESC LIMIT " +
              std::to_string(*AQuery.Limit) + ") ORDER BY id";
  } else {
    sqlText += " ORDER BY id";
  }
  sql::Statement select(FDb->Handle(), sqlText);
  for (size_t i = 0; i < values.size(); ++i)
    std::visit([&](const auto& AValue) { select.Bind(static_cast<int>(i) + 1, AValue); },
               values[i]);
  while (select.Step())
    if (!ARecord(ReadRecord(select))) return;
}

std::vector<TClientConnection> TLogStore::Connections(int64_t ARun) {
  sql::Statement select(FDb->Handle(),
                        "SELECT run, received, client, peer, service, app, process_id, "
                        "client_id FROM connections WHERE run = ? ORDER BY id");
  select.Bind(1, ARun);
  std::vector<TClientConnection> result;
  while (select.Step()) {
    TClientConnection c;
    c.Run = select.Int(0);
    c.Received = select.Real(1);
    c.Client.Number = static_cast<int>(select.Int(2));
    c.Client.RoutingId = select.Text(3);
    c.Client.Service = select.Text(4);
    c.Client.AppName = select.Text(5);
    c.Client.ProcessId = static_cast<uint32_t>(select.Int(6));
    c.Client.ClientID = select.Real(7);
    result.push_back(c);
  }
  return result;
}

int64_t TLogStore::DeleteReceivedBefore(double AReceived) {
  // Records arrive in id order, so the old ones are the lowest ids: the
  // first record young enough marks where to cut.
  sql::Statement first(FDb->Handle(),
                       "SELECT id FROM records WHERE received >= ? ORDER BY id LIMIT 1");
  first.Bind(1, AReceived);
  const bool any = first.Step();
  const int64_t keepFrom = any ? first.Int(0) : FDb->Scalar("SELECT max(id) FROM records") + 1;
  first.Reset();
  sql::Transaction transaction(*FDb);
  const int64_t removed = DeleteBelow(keepFrom);
  sql::Statement connections(FDb->Handle(), "DELETE FROM connections WHERE received < ?");
  connections.Bind(1, AReceived).Run();
  transaction.Commit();
  return removed;
}

int64_t TLogStore::ShrinkTo(int64_t ABytes) {
  int64_t removed = 0;
  while (UsedBytes() > ABytes) {
    const int64_t count = RecordCount();
    if (count == 0) break;
    // A twentieth at a time: few rounds, and not much more than needed goes.
    const int64_t chunk = std::max<int64_t>(100, count / 20);
    sql::Transaction transaction(*FDb);
    removed += DeleteBelow(FDb->Scalar(
        "SELECT coalesce((SELECT id FROM records ORDER BY id LIMIT 1 OFFSET " +
        std::to_string(chunk) + "), (SELECT max(id) + 1 FROM records))"));
    transaction.Commit();
  }
  if (removed > 0) {
    // Connections older than the oldest record kept tell nothing any more.
    FDb->Exec(
        "DELETE FROM connections WHERE received < coalesce((SELECT min(received) FROM records), "
        "1e300)");
  }
  return removed;
}

int64_t TLogStore::DeleteBelow(int64_t AKeepFrom) {
  sql::Statement unindex(FDb->Handle(),
                         "INSERT INTO records_text (records_text, rowid, text) "
                         "SELECT 'delete', id, text FROM records WHERE id < ? AND text IS NOT NULL");
  unindex.Bind(1, AKeepFrom).Run();
  sql::Statement remove(FDb->Handle(), "DELETE FROM records WHERE id < ?");
  remove.Bind(1, AKeepFrom).Run();
  return sqlite3_changes64(FDb->Handle());
}

int64_t TLogStore::UsedBytes() {
  return (FDb->Scalar("PRAGMA page_count") - FDb->Scalar("PRAGMA freelist_count")) *
         FDb->Scalar("PRAGMA page_size");
}

int64_t TLogStore::RecordCount() { return FDb->Scalar("SELECT count(*) FROM records"); }

}  // namespace wisp::broker
