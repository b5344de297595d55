#include "tools/wisp-broker/ClientTable.h"

#include <algorithm>
#include <sstream>

#include "rtl/DateTime.h"
#include "tools/wisp-broker/TextDump.h"

namespace wisp::broker {

TClientTable::TSeen TClientTable::Seen(const std::string& ARoutingId,
                                       const TClientFacts& AFacts) {
  std::lock_guard lock(FLock);
  const double now = rtl::Now();
  auto it = std::find_if(FEntries.begin(), FEntries.end(),
                         [&](const TClientEntry& e) { return e.RoutingId == ARoutingId; });
  if (it == FEntries.end() && AFacts.ClientID != 0) {
    // The same client after its connection was re-established.
    it = std::find_if(FEntries.begin(), FEntries.end(), [&](const TClientEntry& e) {
      return e.ClientID == AFacts.ClientID && e.ProcessId == AFacts.ProcessId;
    });
  }
  TSeen result;
  if (it == FEntries.end()) {
    TClientEntry entry;
    entry.Number = static_cast<int>(FEntries.size()) + 1;
    entry.FirstSeen = now;
    FEntries.push_back(entry);
    it = FEntries.end() - 1;
    result.IsNew = true;
  }
  it->RoutingId = ARoutingId;
  it->Service = AFacts.Service;
  it->AppName = AFacts.AppName;
  it->ProcessId = AFacts.ProcessId;
  it->ClientID = AFacts.ClientID;
  it->Messages += 1;
  it->LastSeen = now;
  FLatest = static_cast<int>(it - FEntries.begin());
  result.Entry = *it;
  return result;
}

std::optional<TClientEntry> TClientTable::Find(int ANumber) const {
  std::lock_guard lock(FLock);
  if (ANumber < 1 || ANumber > static_cast<int>(FEntries.size())) return std::nullopt;
  return FEntries[ANumber - 1];
}

std::optional<TClientEntry> TClientTable::Latest() const {
  std::lock_guard lock(FLock);
  if (FLatest < 0) return std::nullopt;
  return FEntries[FLatest];
}

std::vector<TClientEntry> TClientTable::List() const {
  std::lock_guard lock(FLock);
  return FEntries;
}

std::string FormatClientList(const std::vector<TClientEntry>& AEntries, int ALatestNumber) {
  if (AEntries.empty()) return "no clients yet\n";
  std::ostringstream out;
  for (const TClientEntry& e : AEntries) {
    out << (e.Number == ALatestNumber ? "* " : "  ") << '#' << e.Number << "  "
        << (e.AppName.empty() ? "?" : e.AppName) << "  pid " << e.ProcessId << "  service \""
        << e.Service << "\"  " << e.Messages << (e.Messages == 1 ? " message" : " messages")
        << ", last at " << TimeOfDay(e.LastSeen) << '\n';
  }
  return out.str();
}

}  // namespace wisp::broker
