#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wisp::broker {

// One client as the broker knows it from the records it sent.
struct TClientEntry {
  int Number = 0;          // 1, 2, ... in order of first appearance
  std::string RoutingId;   // the ROUTER identity of its connection
  std::string Service;     // service of its latest message
  std::string AppName;
  uint32_t ProcessId = 0;
  double ClientID = 0;
  uint64_t Messages = 0;
  double FirstSeen = 0;  // local date-times
  double LastSeen = 0;
};

// What a client's record tells about it.
struct TClientFacts {
  std::string Service;
  std::string AppName;
  uint32_t ProcessId = 0;
  double ClientID = 0;
};

// The clients seen so far, safe to use from the protocol thread and the
// console at once.
class TClientTable {
 public:
  struct TSeen {
    TClientEntry Entry;  // a copy, after the update
    bool IsNew = false;
  };

  // Records a message from the connection ARoutingId. A client that comes
  // back on a new connection (same client id and process) keeps its number.
  TSeen Seen(const std::string& ARoutingId, const TClientFacts& AFacts);

  std::optional<TClientEntry> Find(int ANumber) const;
  // The client whose message came last.
  std::optional<TClientEntry> Latest() const;
  std::vector<TClientEntry> List() const;

 private:
  mutable std::mutex FLock;
  std::vector<TClientEntry> FEntries;
  int FLatest = -1;  // index into FEntries
};

// The table as text for the console's "clients".
std::string FormatClientList(const std::vector<TClientEntry>& AEntries, int ALatestNumber);

}  // namespace wisp::broker
