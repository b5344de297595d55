#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

#include "tools/wisp-broker/ReceivedRecord.h"
#include "tools/wisp-broker/StoreQuery.h"

namespace wisp::broker {

namespace sql {
class Database;
class Statement;
}  // namespace sql

// The file given is no log database of this broker (another program's data,
// a damaged file, a newer schema). It is left as it is; retrying cannot help.
class EStoreRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* DEFAULT_DB_FILE = "wisp-log.sqlite";
inline constexpr int STORE_SCHEMA_VERSION = 2;

// The broker's log store: an SQLite database in WAL mode holding every record
// received (undecodable ones raw, with their error), the client connections
// and one row per broker run. Not thread-safe: one connection per thread; in
// WAL mode readers on other connections never block the writer.
class TLogStore {
 public:
  enum class TMode {
    Write,  // creates the file and the schema when missing, upgrades an older schema
    Read,   // the file must exist; nothing is written
  };

  // Raises EStoreRefused for a file that is not ours, sql::Error (from
  // Sqlite.h) when the file cannot be opened or written.
  TLogStore(const std::string& APath, TMode AMode);
  ~TLogStore();

  // Starts a broker run; its number is the Run of what Write stores after.
  int64_t StartRun(double AStarted, const std::string& AEndpoint);
  int64_t CurrentRun() const { return FRun; }

  // Stores everything in one transaction; all or nothing. Sets the Id and Run
  // of each record.
  void Write(std::vector<TReceivedRecord>& ARecords,
             const std::vector<TClientConnection>& AConnections);

  // The matching records, oldest first.
  std::vector<TReceivedRecord> Find(const TLogQuery& AQuery);
  // The same, one record at a time, until ARecord returns false: a search
  // over a large log holds one record, not all of them.
  void Each(const TLogQuery& AQuery, const std::function<bool(TReceivedRecord&&)>& ARecord);
  std::vector<TClientConnection> Connections(int64_t ARun);

  // Retention; both return how many records went.
  int64_t DeleteReceivedBefore(double AReceived);
  int64_t ShrinkTo(int64_t ABytes);
  // Bytes in use by the database (its file may be larger: freed pages are reused).
  int64_t UsedBytes();
  int64_t RecordCount();

 private:
  void CheckAndUpgrade(TMode AMode);
  void CreateSchema();
  // Removes the records below AKeepFrom and their words in the full-text
  // index, within the caller's transaction; returns how many went.
  int64_t DeleteBelow(int64_t AKeepFrom);

  std::string FPath;
  std::unique_ptr<sql::Database> FDb;
  std::unique_ptr<sql::Statement> FInsertRecord;
  std::unique_ptr<sql::Statement> FInsertConnection;
  std::unique_ptr<sql::Statement> FIndexText;
  int64_t FRun = 0;
};

}  // namespace wisp::broker
