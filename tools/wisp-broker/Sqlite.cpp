/*
 * Wraps SQLite connections, prepared statements and transactions so that a failing call becomes an
 * sql::Error carrying the extended result code. Database opens the file and restricts what the
 * connection allows. A Statement is prepared on the connection's raw handle, bound by position,
 * stepped, then reset for reuse. It keeps that handle without owning it. Transaction takes the
 * write lock when constructed and rolls back in its destructor unless Commit ran.
 */
#include "tools/wisp-broker/Sqlite.h"

#include <utility>

namespace wisp::broker::sql {
namespace {

// With a handle, the connection's own last message and extended code are used; without one, only
// the generic text for ACode is available.
[[noreturn]] void Raise(sqlite3* ADb, int ACode) {
  const char* message = ADb != nullptr ? sqlite3_errmsg(ADb) : sqlite3_errstr(ACode);
  throw Error(ADb != nullptr ? sqlite3_extended_errcode(ADb) : ACode, message);
}

void Check(sqlite3* ADb, int ACode) {
  if (ACode != SQLITE_OK) Raise(ADb, ACode);
}

}  // namespace

// SQLITE_STATIC makes SQLite use bound text and blobs in place, while SQLITE_TRANSIENT makes it
// copy them at bind time. Only the first statement in ASql is compiled; the tail pointer is not
// requested.
Statement::Statement(sqlite3* ADb, const std::string& ASql, bool ABindByReference)
    : FDb(ADb), FKeep(ABindByReference ? SQLITE_STATIC : SQLITE_TRANSIENT) {
  Check(FDb, sqlite3_prepare_v2(FDb, ASql.c_str(), static_cast<int>(ASql.size()), &FStmt,
                                nullptr));
}

Statement::~Statement() { sqlite3_finalize(FStmt); }

Statement& Statement::Bind(int AIndex, int64_t AValue) {
  Check(FDb, sqlite3_bind_int64(FStmt, AIndex, AValue));
  return *this;
}

Statement& Statement::Bind(int AIndex, double AValue) {
  Check(FDb, sqlite3_bind_double(FStmt, AIndex, AValue));
  return *this;
}

Statement& Statement::Bind(int AIndex, const std::string& AValue) {
  Check(FDb, sqlite3_bind_text64(FStmt, AIndex, AValue.data(), AValue.size(), FKeep, SQLITE_UTF8));
  return *this;
}

Statement& Statement::BindBlob(int AIndex, const std::vector<uint8_t>& AValue) {
  // An empty blob is stored as an empty blob, not as NULL.
  Check(FDb, sqlite3_bind_blob64(FStmt, AIndex, AValue.empty() ? static_cast<const void*>("") : AValue.data(),
                                 AValue.size(), FKeep));
  return *this;
}

Statement& Statement::BindBlob(int AIndex, const std::string& AValue) {
  Check(FDb, sqlite3_bind_blob64(FStmt, AIndex, AValue.data(), AValue.size(), FKeep));
  return *this;
}

Statement& Statement::BindNull(int AIndex) {
  Check(FDb, sqlite3_bind_null(FStmt, AIndex));
  return *this;
}

// Any result other than a row or done, such as busy or a constraint failure, is raised with the
// connection's message.
bool Statement::Step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Raise(FDb, rc);
}

// Whether a row came back is not looked at. Reset follows so the statement can run again with
// fresh bindings.
void Statement::Run() {
  Step();
  Reset();
}

void Statement::Reset() {
  // Clearing the bindings sets every parameter back to NULL, so each one must be bound again
  // before the next Step.
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

bool Statement::IsNull(int AColumn) const {
  return sqlite3_column_type(FStmt, AColumn) == SQLITE_NULL;
}

int64_t Statement::Int(int AColumn) const { return sqlite3_column_int64(FStmt, AColumn); }

double Statement::Real(int AColumn) const { return sqlite3_column_double(FStmt, AColumn); }

std::string Statement::Text(int AColumn) const {
  // Text may hold any bytes the network sent; read it by length, not to a NUL.
  const auto* data = static_cast<const char*>(sqlite3_column_blob(FStmt, AColumn));
  // The length is read after the pointer, the order SQLite documents so the byte count matches the
  // returned data.
  const int size = sqlite3_column_bytes(FStmt, AColumn);
  return data != nullptr ? std::string(data, static_cast<size_t>(size)) : std::string();
}

std::vector<uint8_t> Statement::Blob(int AColumn) const {
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(FStmt, AColumn));
  const int size = sqlite3_column_bytes(FStmt, AColumn);
  // A NULL column gives a null pointer and therefore an empty vector.
  return data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

Database::Database(const std::string& APath, int AFlags) {
  // SQLite usually hands back a handle even when opening fails. Its message and code are read
  // first, then it is closed.
  const int rc = sqlite3_open_v2(APath.c_str(), &FDb, AFlags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
    const int code = FDb != nullptr ? sqlite3_extended_errcode(FDb) : rc;
    sqlite3_close(FDb);
    FDb = nullptr;
    throw Error(code, message);
  }
  // Turns on extended codes, so Error::Code and later failures carry them instead of the primary
  // codes.
  sqlite3_extended_result_codes(FDb, 1);
  // The file may come from anyone: its schema's SQL runs with no more power
  // than it needs, and nothing it holds can load code or write the schema.
  for (const auto& [option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                      std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                      std::pair{SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
                                      std::pair{SQLITE_DBCONFIG_ENABLE_VIEW, 0},
                                      std::pair{SQLITE_DBCONFIG_DQS_DDL, 0},
                                      std::pair{SQLITE_DBCONFIG_DQS_DML, 0}}) {
    // A constructor that throws runs no destructor, so the handle is closed here before raising.
    const int rc = sqlite3_db_config(FDb, option, value, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_close(FDb);
      FDb = nullptr;
      throw Error(rc, std::string("cannot configure the connection: ") + sqlite3_errstr(rc));
    }
  }
}

Database::~Database() { sqlite3_close(FDb); }

void Database::Exec(const std::string& ASql) {
  char* message = nullptr;
  // sqlite3_exec runs every statement in ASql in turn. On failure, the message it allocates is
  // copied and then released with sqlite3_free.
  const int rc = sqlite3_exec(FDb, ASql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    const std::string text = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw Error(sqlite3_extended_errcode(FDb), text);
  }
}

int64_t Database::Scalar(const std::string& ASql) {
  Statement statement(FDb, ASql);
  // A NULL in the first column also reads as 0. The statement is finalised when it leaves scope.
  return statement.Step() ? statement.Int(0) : 0;
}

// IMMEDIATE takes the write lock at once, so a busy database fails here rather than at the first
// write inside the transaction.
Transaction::Transaction(Database& ADb) : FDb(ADb) { FDb.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  // Uses the raw call and ignores its result so that no exception leaves the destructor.
  if (!FDone) sqlite3_exec(FDb.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  FDb.Exec("COMMIT");
  // FDone is set only after COMMIT succeeds; if Exec throws, the destructor still rolls back.
  FDone = true;
}

}  // namespace wisp::broker::sql
