#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/LogStore.h"
#include "tools/wisp-broker/Output.h"
#include "tools/wisp-broker/ReceivedRecord.h"

namespace wisp::broker {

struct TStoreSettings {
  std::string Path = DEFAULT_DB_FILE;
  std::string Endpoint;      // noted with the run
  int KeepDays = 0;          // 0: no limit by age
  int64_t KeepMB = 0;        // 0: no limit by size
  std::chrono::milliseconds BatchInterval{50};
  std::chrono::milliseconds RetryInterval{1000};
  std::chrono::milliseconds RetentionInterval{10000};
  // Records held while the database cannot be written; beyond that the
  // oldest waiting ones are dropped (and counted) so memory stays bounded.
  size_t MaxWaiting = 500000;
  size_t MaxWaitingBytes = MaxStoreWaitingBytes;
};

// Writes what the broker receives to the log store on a thread of its own,
// in one transaction per batch, so that storing never holds up receiving.
// When the database cannot be opened or written, the failure is reported once
// on the output, records wait in memory, and the store is retried; the
// recovery is reported too.
class TStoreWriter : public IRecordSink {
 public:
  TStoreWriter(const TStoreSettings& ASettings, TOutput& AReport);
  // Writes what is still waiting (one try), then stops.
  ~TStoreWriter() override;
  TStoreWriter(const TStoreWriter&) = delete;
  TStoreWriter& operator=(const TStoreWriter&) = delete;

  // Opens the store and starts the writing thread. Raises EStoreRefused when
  // the file is no log database of ours; any other failure is reported and
  // retried while the broker runs.
  void Start();

  void ClientConnected(const TClientConnection& AConnection) override;
  void RecordReceived(const TReceivedRecord& ARecord) override;

  // Waits until everything handed over before the call is written; false when
  // that did not happen within ATimeout (the store failing, say).
  bool Flush(std::chrono::milliseconds ATimeout = std::chrono::seconds(10));

  // Records written so far and records dropped while the store failed.
  uint64_t Written() const;
  uint64_t Dropped() const;

 private:
  void Run();
  bool Open();
  void WriteWaiting(std::unique_lock<std::mutex>& ALock);
  void ApplyRetention();
  void Failed(const std::string& AWhat, const std::exception& AError);

  TStoreSettings FSettings;
  TOutput& FReport;
  std::unique_ptr<TLogStore> FStore;  // used by the writing thread only, once started

  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FProgress;
  std::vector<TReceivedRecord> FRecords;
  std::vector<TClientConnection> FConnections;
  size_t FWaitingBytes = 0;  // HeldBytes of FRecords
  uint64_t FHanded = 0;     // records and connections handed over
  uint64_t FDone = 0;       // of those, written or dropped
  uint64_t FWritten = 0;
  uint64_t FDropped = 0;
  bool FStop = false;
  bool FFailing = false;    // a failure was reported and no success since
  std::chrono::steady_clock::time_point FNextRetention{};
  std::thread FThread;
};

}  // namespace wisp::broker
