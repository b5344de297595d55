/*
 * Keeps the broker's clients, guarded by FLock so the protocol thread and the console can use it
 * together. Seen matches a message to an entry by routing id. Failing that, it matches a live
 * entry with the same client id and process id, and the entry keeps its number only when a
 * non-empty key also matches. Otherwise the earlier entry is marked ended and a new one gets the
 * next number. Prune bounds the table before each addition. Entries are only appended with growing
 * numbers and erased, so they stay sorted by Number, which FindLocked's binary search needs.
 */
#include "tools/wisp-broker/ClientTable.h"

#include <algorithm>
#include <sstream>

#include "rtl/DateTime.h"
#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/TextDump.h"

namespace wisp::broker {

TClientTable::TSeen TClientTable::Seen(const std::string& ARoutingId,
                                       const TClientFacts& AFacts) {
  std::lock_guard lock(FLock);
  const double now = rtl::Now();
  TSeen result;
  auto it = std::find_if(FEntries.begin(), FEntries.end(),
                         [&](const TClientEntry& e) { return e.RoutingId == ARoutingId; });
  if (it == FEntries.end()) {
    // The same client on another connection: a program that came back, or
    // a peer that copied its ids from a record.
    const auto earlier = std::find_if(FEntries.begin(), FEntries.end(), [&](const TClientEntry& e) {
      // Ended entries and a client id of 0 never match.
      return !e.Ended && AFacts.ClientID != 0 && e.ClientID == AFacts.ClientID &&
             e.ProcessId == AFacts.ProcessId;
    });
    // An empty key never proves identity, so without a key each new connection becomes a new
    // client.
    if (earlier != FEntries.end() && !AFacts.Key.empty() && earlier->Key == AFacts.Key) {
      it = earlier;  // proven: the connection moves, the number stays
      it->RoutingId = ARoutingId;
    } else {
      if (earlier != FEntries.end()) {
        earlier->Ended = true;
        // The ended entry's number is returned so the connect line can name it.
        result.Ended = earlier->Number;
      }
      // Pruned before the push, so after it the table holds at most MaxClients entries.
      Prune(now);
      TClientEntry entry;
      // Numbers are never reused, and appending keeps the vector in number order.
      entry.Number = FNextNumber++;
      entry.RoutingId = ARoutingId;
      entry.Key = AFacts.Key;
      entry.FirstSeen = now;
      FEntries.push_back(entry);
      // Taken again after push_back, which may reallocate and move the entries.
      it = FEntries.end() - 1;
      result.IsNew = true;
    }
  }
  // The facts of the latest message overwrite those stored, shortened to MaxShownName.
  it->Service = Shortened(AFacts.Service, MaxShownName);
  it->AppName = Shortened(AFacts.AppName, MaxShownName);
  it->ProcessId = AFacts.ProcessId;
  it->ClientID = AFacts.ClientID;
  it->Messages += 1;
  it->LastSeen = now;
  // A routing id match ignores Ended, so an ended entry whose connection speaks again comes back
  // to life here.
  it->Ended = false;  // its own connection speaks again
  FLatest = it->Number;
  // A copy is returned, so the caller reads it after the lock is released.
  result.Entry = *it;
  return result;
}

void TClientTable::Prune(double ANow) {
  const size_t before = FEntries.size();
  std::erase_if(FEntries, [&](const TClientEntry& e) {
    // Times are rtl::Now values, so the difference is compared with ClientEndedExpiryDays in the
    // same unit.
    return e.Ended && ANow - e.LastSeen > ClientEndedExpiryDays;
  });
  // Room for one more: the entry seen longest ago goes, an ended one first.
  while (FEntries.size() >= MaxClients) {
    const auto oldest = std::min_element(
        FEntries.begin(), FEntries.end(), [](const TClientEntry& a, const TClientEntry& b) {
          // Ended entries sort before live ones, and within each group the earliest LastSeen comes
          // first. For example, an ended entry last seen at 5.0 goes before a live one last seen
          // at 1.0.
          return a.Ended != b.Ended ? a.Ended : a.LastSeen < b.LastSeen;
        });
    FEntries.erase(oldest);
  }
  // Counts entries removed both by expiry and by eviction.
  FForgotten += before - FEntries.size();
}

std::optional<TClientEntry> TClientTable::FindLocked(int ANumber) const {
  const auto it = std::lower_bound(
      FEntries.begin(), FEntries.end(), ANumber,
      [](const TClientEntry& e, int number) { return e.Number < number; });
  // Gives nothing when the number was pruned or never handed out.
  if (it == FEntries.end() || it->Number != ANumber) return std::nullopt;
  return *it;
}

std::optional<TClientEntry> TClientTable::Find(int ANumber) const {
  std::lock_guard lock(FLock);
  return FindLocked(ANumber);
}

std::optional<TClientEntry> TClientTable::Latest() const {
  std::lock_guard lock(FLock);
  // The latest client may have been pruned since, and then this is empty.
  return FindLocked(FLatest);
}

std::vector<TClientEntry> TClientTable::List() const {
  std::lock_guard lock(FLock);
  return FEntries;
}

uint64_t TClientTable::Forgotten() const {
  std::lock_guard lock(FLock);
  return FForgotten;
}

std::string FormatClientList(const std::vector<TClientEntry>& AEntries, int ALatestNumber) {
  if (AEntries.empty()) return "no clients yet\n";
  std::ostringstream out;
  for (const TClientEntry& e : AEntries) {
    // "* " marks the latest client, and an empty app name shows as "?".
    out << (e.Number == ALatestNumber ? "* " : "  ") << '#' << e.Number << "  "
        << (e.AppName.empty() ? "?" : Printable(e.AppName)) << "  pid " << e.ProcessId
        << "  service \"" << Printable(e.Service) << "\"  " << e.Messages
        << (e.Messages == 1 ? " message" : " messages") << ", last at " << TimeOfDay(e.LastSeen)
        << (e.Ended ? "  (ended)" : "") << '\n';
  }
  return out.str();
}

}  // namespace wisp::broker
