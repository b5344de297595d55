#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tools/wisp-broker/ClientTable.h"
#include "tools/wisp-broker/Output.h"
#include "tools/wisp-broker/ReceivedRecord.h"

namespace wisp::broker {

// Messages and bytes received per client number since the last Take; a
// sink of the broker. An undecodable record counts for client 0.
class TReceiptStats : public IRecordSink {
 public:
  struct TCount {
    uint64_t Messages = 0;
    uint64_t Bytes = 0;
  };
  using TCounts = std::map<int, TCount>;

  // On the protocol thread, once per message.
  void Count(int AClient, uint64_t ABytes);
  void ClientConnected(const TClientConnection&) override {}
  void RecordReceived(const TReceivedRecord& ARecord) override {
    Count(ARecord.Client, ARecord.Bytes);
  }
  // What was counted since the last Take, and a fresh start.
  TCounts Take();

 private:
  std::mutex FLock;
  TCounts FCounts;
};

// One line: the total and each client's share, e.g.
// "-- 1 s: 1200 messages, 180.0 kB; #1 wisp-send: 1200 messages, 180.0 kB".
std::string FormatStatsLine(const TReceiptStats::TCounts& ACounts, const TClientTable& AClients);

// Prints the stats line once a second until destroyed.
class TStatsReporter {
 public:
  TStatsReporter(TOutput& AOutput, TReceiptStats& AStats, const TClientTable& AClients);
  ~TStatsReporter();
  TStatsReporter(const TStatsReporter&) = delete;
  TStatsReporter& operator=(const TStatsReporter&) = delete;

 private:
  void Run();

  TOutput& FOutput;
  TReceiptStats& FStats;
  const TClientTable& FClients;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStop = false;
  std::thread FThread;
};

}  // namespace wisp::broker
