#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A thin RAII layer over the SQLite C API for the broker's log store.
namespace wisp::broker::sql {

// Any SQLite failure; Code() is the extended result code.
class Error : public std::runtime_error {
 public:
  Error(int ACode, const std::string& AMessage) : std::runtime_error(AMessage), FCode(ACode) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

// One prepared statement; parameters are bound by position from 1.
class Statement {
 public:
  // With ABindByReference, text and blobs are bound without a copy: the
  // caller keeps them alive until the statement is reset.
  Statement(sqlite3* ADb, const std::string& ASql, bool ABindByReference = false);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int AIndex, int64_t AValue);
  Statement& Bind(int AIndex, double AValue);
  Statement& Bind(int AIndex, const std::string& AValue);
  Statement& BindBlob(int AIndex, const std::vector<uint8_t>& AValue);
  Statement& BindBlob(int AIndex, const std::string& AValue);
  Statement& BindNull(int AIndex);

  // True while a row is there; raises on failure.
  bool Step();
  // Runs a statement that returns no rows.
  void Run();
  void Reset();

  bool IsNull(int AColumn) const;
  int64_t Int(int AColumn) const;
  double Real(int AColumn) const;
  std::string Text(int AColumn) const;
  std::vector<uint8_t> Blob(int AColumn) const;

 private:
  sqlite3* FDb;  // not owned
  sqlite3_stmt* FStmt = nullptr;
  sqlite3_destructor_type FKeep = SQLITE_TRANSIENT;
};

// One connection.
class Database {
 public:
  // AFlags as for sqlite3_open_v2; raises when the file cannot be opened.
  Database(const std::string& APath, int AFlags);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* Handle() const { return FDb; }
  void Exec(const std::string& ASql);
  // The first column of the first row as a number (0 when there is none).
  int64_t Scalar(const std::string& ASql);

 private:
  sqlite3* FDb = nullptr;
};

// A transaction rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& ADb);
  ~Transaction();
  void Commit();

 private:
  Database& FDb;
  bool FDone = false;
};

}  // namespace wisp::broker::sql
