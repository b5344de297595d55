/*
 * Queues records and client connections from the receiving threads under FLock, and a writing
 * thread started by Start wakes every BatchInterval, or RetryInterval while failing. It reopens
 * the store when needed, takes the whole queue at once and writes it outside the lock. FHanded
 * counts everything handed over and FDone what was written or dropped, which is what Flush waits
 * for through FProgress. A failed write drops the connection to the store and puts the batch back
 * in front of newer items. Retention runs on its own interval, and only while writing succeeds.
 */
#include "tools/wisp-broker/StoreWriter.h"

#include <algorithm>

#include "rtl/DateTime.h"
#include "tools/wisp-broker/Sqlite.h"
#include "tools/wisp-broker/TextDump.h"

namespace wisp::broker {

TStoreWriter::TStoreWriter(const TStoreSettings& ASettings, TOutput& AReport)
    : FSettings(ASettings), FReport(AReport) {}

// FStop is set under the lock so Run's wait sees it. Run still makes one more Open and write
// before it returns, so the join waits for that last try.
TStoreWriter::~TStoreWriter() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

// Opening here, on the caller's thread, lets EStoreRefused reach the caller. Any other failure
// leaves FStore empty for Run's Open to retry.
void TStoreWriter::Start() {
  try {
    FStore = std::make_unique<TLogStore>(FSettings.Path, TLogStore::TMode::Write);
    FStore->StartRun(rtl::Now(), FSettings.Endpoint);
  } catch (const EStoreRefused&) {
    throw;
  } catch (const std::exception& e) {
    FStore.reset();
    Failed("cannot open", e);
  }
  // The thread starts even when the open failed, since Run keeps retrying; from here on only that
  // thread touches FStore.
  FThread = std::thread([this] { Run(); });
}

void TStoreWriter::ClientConnected(const TClientConnection& AConnection) {
  {
    std::lock_guard lock(FLock);
    FConnections.push_back(AConnection);
    // Connections count in FHanded like records, so Flush waits for them too.
    ++FHanded;
  }
}

void TStoreWriter::RecordReceived(const TReceivedRecord& ARecord) {
  {
    std::lock_guard lock(FLock);
    FRecords.push_back(ARecord);
    FWaitingBytes += HeldBytes(ARecord);
    ++FHanded;
    if (FRecords.size() > FSettings.MaxWaiting || FWaitingBytes > FSettings.MaxWaitingBytes) {
      // Only while the store fails or falls behind: the oldest go, a tenth of
      // the count at once rather than one by one, and at least enough to
      // come within the bytes (the newest record stays).
      size_t drop = FRecords.size() > FSettings.MaxWaiting ? FSettings.MaxWaiting / 10 + 1 : 0;
      size_t dropBytes = 0;
      // The bound size() - 1 keeps the newest record. Example: with MaxWaitingBytes 100 and
      // records of 40, 40 and 40 bytes, drop starts at 0; i = 0 adds 40 and sets drop to 1; at i =
      // 1, 120 - 40 = 80 is within the limit, so one record goes.
      for (size_t i = 0; i < FRecords.size() - 1; ++i) {
        if (i >= drop && FWaitingBytes - dropBytes <= FSettings.MaxWaitingBytes) break;
        dropBytes += HeldBytes(FRecords[i]);
        drop = std::max(drop, i + 1);
      }
      // The count-based drop can exceed what the loop reached; clamping it keeps the newest
      // record.
      drop = std::min(drop, FRecords.size() - 1);
      FRecords.erase(FRecords.begin(), FRecords.begin() + static_cast<ptrdiff_t>(drop));
      FWaitingBytes -= dropBytes;
      FDropped += drop;
      // Dropped items count as done, so a Flush does not wait for records that will never be
      // written.
      FDone += drop;
    }
  }
}

bool TStoreWriter::Flush(std::chrono::milliseconds ATimeout) {
  std::unique_lock lock(FLock);
  // Only items handed over before this call are waited for; later ones do not stretch the wait.
  const uint64_t target = FHanded;
  FWake.notify_all();
  return FProgress.wait_for(lock, ATimeout, [&] { return FDone >= target; });
}

uint64_t TStoreWriter::Written() const {
  std::lock_guard lock(FLock);
  return FWritten;
}

uint64_t TStoreWriter::Dropped() const {
  std::lock_guard lock(FLock);
  return FDropped;
}

void TStoreWriter::Failed(const std::string& AWhat, const std::exception& AError) {
  // FFailing makes the report come once per outage; WriteWaiting clears it after the next
  // successful write and reports the recovery.
  if (FFailing) return;
  FFailing = true;
  FReport.Line("!! log store: " + AWhat + " " + FSettings.Path + ": " + Printable(AError.what()) +
               "; records wait in memory and the store is retried");
}

bool TStoreWriter::Open() {
  // Called by Run without the lock; a store that is still open is kept as it is.
  if (FStore) return true;
  try {
    FStore = std::make_unique<TLogStore>(FSettings.Path, TLogStore::TMode::Write);
    FStore->StartRun(rtl::Now(), FSettings.Endpoint);
    return true;
  } catch (const std::exception& e) {
    FStore.reset();
    Failed("cannot open", e);
    return false;
  }
}

void TStoreWriter::Run() {
  std::unique_lock lock(FLock);
  while (true) {
    // The wait ends only on FStop or at the interval, so writes happen in batches.
    const auto interval = FFailing ? FSettings.RetryInterval : FSettings.BatchInterval;
    FWake.wait_for(lock, interval, [&] { return FStop; });
    // FStop is read before the open, so a stop request still gets one final open and write.
    const bool stopping = FStop;
    lock.unlock();
    const bool open = Open();
    lock.lock();
    if (open) WriteWaiting(lock);
    if (stopping) return;
    // FNextRetention starts at the clock's epoch, so the first healthy pass applies retention at
    // once.
    if (open && !FFailing && std::chrono::steady_clock::now() >= FNextRetention) {
      lock.unlock();
      ApplyRetention();
      lock.lock();
    }
  }
}

void TStoreWriter::WriteWaiting(std::unique_lock<std::mutex>& ALock) {
  // The whole queue is swapped out, and FWaitingBytes is zeroed with it because records arriving
  // during the write count their own bytes afresh.
  if (FRecords.empty() && FConnections.empty()) return;
  std::vector<TReceivedRecord> records;
  std::vector<TClientConnection> connections;
  records.swap(FRecords);
  connections.swap(FConnections);
  const size_t bytes = FWaitingBytes;
  FWaitingBytes = 0;
  // The count includes connections, as FHanded does, so FDone can reach Flush's target.
  const uint64_t count = records.size() + connections.size();
  ALock.unlock();
  bool written = false;
  std::string failure;
  try {
    FStore->Write(records, connections);
    written = true;
  } catch (const std::exception& e) {
    // A connection that failed may be in a bad state (file gone, disk
    // full): the next try starts afresh.
    FStore.reset();
    Failed("cannot write", e);
  }
  ALock.lock();
  if (written) {
    // FWritten counts only records, while FDone counts records and connections; Flush waiters are
    // woken after both are updated.
    FWritten += records.size();
    FDone += count;
    if (FFailing) {
      FFailing = false;
      FReport.Line("-- log store: writing to " + FSettings.Path + " again" +
                   (FDropped > 0 ? " (" + std::to_string(FDropped) +
                                       " records were dropped while it failed)"
                                 : std::string()));
    }
    FProgress.notify_all();
    return;
  }
  // Put them back in front of what came meanwhile, in order.
  records.insert(records.end(), std::make_move_iterator(FRecords.begin()),
                 std::make_move_iterator(FRecords.end()));
  FRecords.swap(records);
  // The bytes are added, not assigned, because records that arrived during the write have already
  // added theirs.
  FWaitingBytes += bytes;
  connections.insert(connections.end(), FConnections.begin(), FConnections.end());
  FConnections.swap(connections);
}

void TStoreWriter::ApplyRetention() {
  // The next time is set first, so a failure or disabled limits also wait a full interval.
  FNextRetention = std::chrono::steady_clock::now() + FSettings.RetentionInterval;
  if (FSettings.KeepDays <= 0 && FSettings.KeepMB <= 0) return;
  try {
    // Date-times count in days, so subtracting KeepDays from Now gives the cut-off; KeepMB is
    // turned into bytes.
    if (FSettings.KeepDays > 0) FStore->DeleteReceivedBefore(rtl::Now() - FSettings.KeepDays);
    if (FSettings.KeepMB > 0) FStore->ShrinkTo(FSettings.KeepMB * 1024 * 1024);
  } catch (const std::exception& e) {
    FStore.reset();
    Failed("cannot apply retention to", e);
  }
}

}  // namespace wisp::broker
