#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wisp::broker {

// One client as the broker knows it from the records it sent.
struct TClientEntry {
  int Number = 0;          // 1, 2, ... in order of first appearance, never reused
  std::string RoutingId;   // the ROUTER identity of its connection; never changes
  std::string Key;         // its CURVE public key where the link is authenticated
  std::string Service;     // service of its latest message (shortened)
  std::string AppName;     // (shortened)
  uint32_t ProcessId = 0;
  double ClientID = 0;
  uint64_t Messages = 0;
  double FirstSeen = 0;  // local date-times
  double LastSeen = 0;
  // Another connection spoke for the same client since: the program came
  // back on a new connection, or someone claims to be it.
  bool Ended = false;
};

// What a client's record tells about it.
struct TClientFacts {
  std::string Service;
  std::string AppName;
  uint32_t ProcessId = 0;
  double ClientID = 0;
  std::string Key;  // the connection's CURVE public key; empty on a plain link
};

// The clients seen so far, safe to use from the protocol thread and the
// console at once. Bounded: past MaxClients entries the one seen longest ago
// is forgotten, and ended entries are forgotten after a while.
//
// An entry belongs to one connection. The ClientID and process id that a
// record carries are visible to anyone, so they never move a new connection
// into an existing entry: it gets a number of its own and the old entry is
// marked ended. Only the same CURVE public key proves that a new connection
// is the client it says it is, and then it keeps its number.
class TClientTable {
 public:
  struct TSeen {
    TClientEntry Entry;  // a copy, after the update
    bool IsNew = false;
    int Ended = 0;       // the number of the entry this one marked ended
  };

  TSeen Seen(const std::string& ARoutingId, const TClientFacts& AFacts);

  std::optional<TClientEntry> Find(int ANumber) const;
  // The client whose message came last.
  std::optional<TClientEntry> Latest() const;
  std::vector<TClientEntry> List() const;
  // Entries forgotten to keep within the bounds.
  uint64_t Forgotten() const;

 private:
  // Under the lock.
  void Prune(double ANow);
  std::optional<TClientEntry> FindLocked(int ANumber) const;

  mutable std::mutex FLock;
  std::vector<TClientEntry> FEntries;  // in order of number
  int FNextNumber = 1;
  int FLatest = 0;  // number
  uint64_t FForgotten = 0;
};

// The table as text for the console's "clients".
std::string FormatClientList(const std::vector<TClientEntry>& AEntries, int ALatestNumber);

}  // namespace wisp::broker
