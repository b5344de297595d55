/*
 * Counts received messages and bytes per client and prints a one-line summary each second. The
 * protocol thread adds to TReceiptStats under its lock. The reporter's own thread wakes on a
 * steady one-second schedule, swaps the counts out with Take, and formats them with
 * FormatStatsLine, naming clients from the client table. The destructor sets FStop under the
 * reporter's lock, wakes the thread and joins it.
 */
#include "tools/wisp-broker/Stats.h"

#include <chrono>
#include <cstdio>

namespace wisp::broker {
namespace {

// Units are decimal, not 1024-based: 999 gives "999 B", 180000 gives "180.0 kB" and 1500000 gives
// "1.5 MB".
std::string Amount(uint64_t AMessages, uint64_t ABytes) {
  char bytes[32];
  if (ABytes < 1000)
    std::snprintf(bytes, sizeof(bytes), "%llu B", static_cast<unsigned long long>(ABytes));
  else if (ABytes < 1000 * 1000)
    std::snprintf(bytes, sizeof(bytes), "%.1f kB", double(ABytes) / 1e3);
  else
    std::snprintf(bytes, sizeof(bytes), "%.1f MB", double(ABytes) / 1e6);
  return std::to_string(AMessages) + (AMessages == 1 ? " message, " : " messages, ") + bytes;
}

}  // namespace

void TReceiptStats::Count(int AClient, uint64_t ABytes) {
  std::lock_guard lock(FLock);
  // The first message from a client creates its entry with zero counts.
  TCount& count = FCounts[AClient];
  ++count.Messages;
  count.Bytes += ABytes;
}

TReceiptStats::TCounts TReceiptStats::Take() {
  TCounts taken;
  std::lock_guard lock(FLock);
  // Swapping leaves an empty map in place, so counting goes on at once while the caller formats
  // without the lock.
  taken.swap(FCounts);
  return taken;
}

std::string FormatStatsLine(const TReceiptStats::TCounts& ACounts, const TClientTable& AClients) {
  // A line, not a page: a flood of clients is summed up past the first few.
  constexpr size_t shownClients = 16;
  TReceiptStats::TCount total;
  std::string clients;
  size_t listed = 0;
  // The map is ordered by client number. Every client adds to the total, but only the first 16 are
  // listed: with 20 clients, 16 are named and "; and 4 more clients" is appended.
  for (const auto& [number, count] : ACounts) {
    total.Messages += count.Messages;
    total.Bytes += count.Bytes;
    if (listed++ >= shownClients) continue;
    // A number missing from the client table is shown without an application name.
    const auto entry = AClients.Find(number);
    clients += "; #" + std::to_string(number) + (entry ? " " + entry->AppName : "") + ": " +
               Amount(count.Messages, count.Bytes);
  }
  if (listed > shownClients)
    clients += "; and " + std::to_string(listed - shownClients) + " more clients";
  return "-- 1 s: " + Amount(total.Messages, total.Bytes) + clients;
}

TStatsReporter::TStatsReporter(TOutput& AOutput, TReceiptStats& AStats,
                               const TClientTable& AClients)
    : FOutput(AOutput), FStats(AStats), FClients(AClients), FThread([this] { Run(); }) {}

TStatsReporter::~TStatsReporter() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TStatsReporter::Run() {
  auto next = std::chrono::steady_clock::now();
  std::unique_lock lock(FLock);
  for (;;) {
    // Each deadline is the previous one plus a second, so time spent printing does not make the
    // schedule drift.
    next += std::chrono::seconds(1);
    // The predicate is true only after FStop is set; a timeout gives false. FLock stays held while
    // printing, so the destructor waits for the current line to finish.
    if (FWake.wait_until(lock, next, [this] { return FStop; })) return;
    // An idle second says nothing: the terminal stays free for what matters.
    const TReceiptStats::TCounts counts = FStats.Take();
    if (!counts.empty()) FOutput.Line(FormatStatsLine(counts, FClients));
  }
}

}  // namespace wisp::broker
