/*
 * Receiving threads add records to FPending under FLock. A thread started by the constructor takes
 * the whole queue, and Publish makes the JSON outside the lock, then, under it, appends the texts
 * to FRecent numbered on from FLast. It also notes client information texts and hands replies to
 * their waiters. FRecent holds numbers FFirst to FLast, so number n sits at index n - FFirst.
 * Readers use After and WaitAfter, woken through FNew; a reply waiter registers with Expect before
 * its command goes out, so a fast reply is not missed.
 */
#include "tools/wisp-broker/ViewerHub.h"

#include <algorithm>

#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/TextDump.h"
#include "tools/wisp-broker/ViewerJson.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {

// Reply is set by Publish and read by Await, both under the hub's lock, which is also the lock
// Done is waited on with.
class TViewerHub::TReplyWait {
 public:
  TReplyWait(int AClient, int32_t AFormat) : Client(AClient), Format(AFormat) {}
  const int Client;
  const int32_t Format;
  std::optional<std::string> Reply;  // under the hub's lock
  std::condition_variable Done;
};

namespace {

// The introduction a log client sends as an ordinary message begins so.
constexpr std::string_view INFO_PREFIX = "!n=";

}  // namespace

// FThread is the last member, so everything Run uses is initialised before the thread starts.
TViewerHub::TViewerHub(size_t AKeep) : FKeep(AKeep), FThread([this] { Run(); }) {}

TViewerHub::~TViewerHub() {
  // Stop comes first so Run leaves its wait; otherwise the join could hang.
  Stop();
  FThread.join();
}

void TViewerHub::Stop() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FWork.notify_all();
  FNew.notify_all();
}

bool TViewerHub::Stopped() const {
  std::lock_guard lock(FLock);
  return FStop;
}

void TViewerHub::ClientConnected(const TClientConnection&) {}

void TViewerHub::RecordReceived(const TReceivedRecord& ARecord) {
  std::lock_guard lock(FLock);
  FPending.push_back(ARecord);
  FPendingBytes += HeldBytes(ARecord);
  // Bounded even when the JSON thread falls behind: the oldest go (the page
  // could not have shown them anyway), counted.
  while (FPending.size() > 1 &&
         (FPending.size() > FKeep || FPendingBytes > MaxViewerPendingBytes)) {
    FPendingBytes -= HeldBytes(FPending.front());
    FPending.pop_front();
    ++FDropped;
  }
  // Notifies only when this record is the queue's first; a longer queue was signalled when it
  // stopped being empty.
  if (FPending.size() == 1) FWork.notify_one();
}

uint64_t TViewerHub::Dropped() const {
  std::lock_guard lock(FLock);
  return FDropped;
}

void TViewerHub::Run() {
  std::unique_lock lock(FLock);
  while (!FStop) {
    FWork.wait(lock, [&] { return FStop || !FPending.empty(); });
    // On Stop, anything still pending is left unpublished.
    if (FStop) break;
    std::deque<TReceivedRecord> records;
    records.swap(FPending);
    FPendingBytes = 0;
    lock.unlock();
    Publish(records);
    lock.lock();
  }
}

void TViewerHub::Publish(std::deque<TReceivedRecord>& ARecords) {
  // The JSON is made outside the lock; numbers are given in order since only
  // this thread publishes.
  int64_t next;
  {
    std::lock_guard lock(FLock);
    // Numbers are handed out in advance from FLast + 1. The loop below advances FLast by one per
    // text in the same order, so each text's "id" matches its place.
    next = FLast + 1;
  }
  std::vector<std::string> texts;
  texts.reserve(ARecords.size());
  for (const TReceivedRecord& r : ARecords) texts.push_back(JsonText(RecordJson(r, next++)));

  std::lock_guard lock(FLock);
  for (size_t i = 0; i < ARecords.size(); ++i) {
    const TReceivedRecord& r = ARecords[i];
    FRecentBytes += texts[i].size();
    FRecent.push_back(std::move(texts[i]));
    ++FLast;
    if (!r.Decoded) continue;
    const auto& m = r.Record;
    // Client information comes either as a client-info reply or as an ordinary text message
    // starting with "!n=".
    if (m.DataFormat == LOG_COMMAND_CLIENT_INFO) {
      KeepInfo(r.Client, std::string_view(reinterpret_cast<const char*>(m.Data.data()),
                                          m.Data.size()));
    } else if (m.DataFormat == DATA_FORMAT_TEXT && m.MessageText.starts_with(INFO_PREFIX)) {
      KeepInfo(r.Client, m.MessageText);
    }
    if (IsReplyFormat(m.DataFormat)) {
      for (auto it = FWaits.begin(); it != FWaits.end(); ++it) {
        // Only the first waiter for this client and format gets this reply, as a copy of its JSON;
        // any others wait for another one.
        if ((*it)->Client == r.Client && (*it)->Format == m.DataFormat) {
          (*it)->Reply = FRecent.back();
          (*it)->Done.notify_all();
          FWaits.erase(it);
          break;
        }
      }
    }
  }
  // Each text removed from the front raises FFirst, which keeps n - FFirst the index of number n;
  // the newest text always stays.
  while (FRecent.size() > 1 && (FRecent.size() > FKeep || FRecentBytes > MaxViewerRecentBytes)) {
    FRecentBytes -= FRecent.front().size();
    FRecent.pop_front();
    ++FFirst;
  }
  FNew.notify_all();
}

void TViewerHub::KeepInfo(int AClient, std::string_view AText) {
  // Each text is capped at MaxClientInfoBytes, and a client's newer text replaces its older one.
  FInfo[AClient] = Shortened(AText, MaxClientInfoBytes);
  // Numbers only grow: the lowest belong to the clients gone longest.
  while (FInfo.size() > MaxClients) FInfo.erase(FInfo.begin());
}

std::vector<std::string> TViewerHub::After(int64_t AAfter, size_t AMax, int64_t& ALast) const {
  std::lock_guard lock(FLock);
  std::vector<std::string> result;
  ALast = AAfter;
  // Example: with FFirst 5, FLast 9 and AAfter 2, the scan starts at 5; numbers 3 and 4 were
  // already trimmed and are skipped without notice.
  int64_t from = std::max(AAfter + 1, FFirst);
  // AMax may be any number a page asks for: no arithmetic on it.
  size_t bytes = 0;
  for (int64_t n = from; n <= FLast && result.size() < AMax; ++n) {
    const std::string& text = FRecent[static_cast<size_t>(n - FFirst)];
    // The byte cap applies only once something is taken, so a single text larger than
    // MaxViewerAnswerBytes is still given.
    if (!result.empty() && bytes + text.size() > MaxViewerAnswerBytes) break;
    bytes += text.size();
    result.push_back(text);
    ALast = n;
  }
  return result;
}

bool TViewerHub::WaitAfter(int64_t AAfter, std::chrono::milliseconds ATimeout) const {
  std::unique_lock lock(FLock);
  // False both at timeout and after Stop, so a live stream can tell when to end.
  return FNew.wait_for(lock, ATimeout, [&] { return FStop || FLast > AAfter; }) && !FStop;
}

int64_t TViewerHub::Last() const {
  std::lock_guard lock(FLock);
  return FLast;
}

std::optional<std::string> TViewerHub::ClientInfo(int ANumber) const {
  std::lock_guard lock(FLock);
  const auto it = FInfo.find(ANumber);
  if (it == FInfo.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<TViewerHub::TReplyWait> TViewerHub::Expect(int AClient, int32_t AFormat) {
  auto wait = std::make_shared<TReplyWait>(AClient, AFormat);
  std::lock_guard lock(FLock);
  FWaits.push_back(wait);
  return wait;
}

std::optional<std::string> TViewerHub::Await(const std::shared_ptr<TReplyWait>& AWait,
                                             std::chrono::milliseconds ATimeout) {
  std::unique_lock lock(FLock);
  AWait->Done.wait_for(lock, ATimeout, [&] { return FStop || AWait->Reply.has_value(); });
  // The wait is removed whether or not a reply came. Publish may have removed it already, and
  // erasing it again changes nothing; the result is empty after a timeout or Stop.
  std::erase(FWaits, AWait);
  return AWait->Reply;
}

}  // namespace wisp::broker
