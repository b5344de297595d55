#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/wisp-broker/ReceivedRecord.h"

namespace wisp::broker {

// The viewer's side of the broker: keeps the most recent records as JSON for
// the page (numbered 1, 2, ... in arrival order), wakes the live streams when
// new ones come, remembers each client's information text, and hands the
// replies to broker commands to whoever waits for them. Records are turned
// into JSON on a thread of its own, never on the receiving path. What it holds
// is bounded in count (AKeep) and in bytes (Limits.h).
class TViewerHub : public IRecordSink {
 public:
  explicit TViewerHub(size_t AKeep = 100000);
  ~TViewerHub() override;
  TViewerHub(const TViewerHub&) = delete;
  TViewerHub& operator=(const TViewerHub&) = delete;

  void ClientConnected(const TClientConnection& AConnection) override;
  void RecordReceived(const TReceivedRecord& ARecord) override;

  // The JSON texts of the records after AAfter, oldest first, at most AMax
  // of them and about MaxViewerAnswerBytes (at least one). ALast becomes the
  // number of the last one given, or stays AAfter.
  std::vector<std::string> After(int64_t AAfter, size_t AMax, int64_t& ALast) const;
  // Waits until a record after AAfter is there, or ATimeout, or Stop.
  bool WaitAfter(int64_t AAfter, std::chrono::milliseconds ATimeout) const;
  int64_t Last() const;
  // Records that went before they became JSON, to keep within the budget.
  uint64_t Dropped() const;

  // The information text a client last sent (its introduction or an info reply).
  std::optional<std::string> ClientInfo(int ANumber) const;

  // A reply from client AClient to the command AFormat; Expect before the
  // command is sent, then Await.
  class TReplyWait;
  std::shared_ptr<TReplyWait> Expect(int AClient, int32_t AFormat);
  std::optional<std::string> Await(const std::shared_ptr<TReplyWait>& AWait,
                                   std::chrono::milliseconds ATimeout);

  // Ends the waits of the live streams, for a server that stops.
  void Stop();
  bool Stopped() const;

 private:
  void Run();
  void Publish(std::deque<TReceivedRecord>& ARecords);
  void KeepInfo(int AClient, std::string_view AText);  // under the lock

  const size_t FKeep;
  mutable std::mutex FLock;
  mutable std::condition_variable FNew;
  std::condition_variable FWork;
  std::deque<TReceivedRecord> FPending;
  size_t FPendingBytes = 0;
  uint64_t FDropped = 0;
  std::deque<std::string> FRecent;  // JSON of records FFirst .. FLast
  size_t FRecentBytes = 0;
  int64_t FFirst = 1;
  int64_t FLast = 0;
  std::map<int, std::string> FInfo;
  std::vector<std::shared_ptr<TReplyWait>> FWaits;
  bool FStop = false;
  std::thread FThread;
};

}  // namespace wisp::broker
