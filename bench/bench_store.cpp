// The broker's log store.
//
//   BM_StoreWrite:          records written per second in batched transactions
//                           (5000 per transaction, as the writer thread does
//                           under load).
//   BM_ReceiveAndStore:     one raw Dealer sends 50,000 requests to the broker
//                           with the store attached; received_per_s is the
//                           broker's receive rate (decode, client table, live
//                           output formatting), stored_per_s how fast the same
//                           records were in the database, in the same run.
//   BM_Query*:              searches over one million stored records (built
//                           once in the temporary folder): by class and level,
//                           and full-text, in ms per query.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/RawZmq.h"
#include "rtl/DateTime.h"
#include "tools/wisp-broker/Broker.h"
#include "tools/wisp-broker/LogStore.h"
#include "tools/wisp-broker/StoreWriter.h"

namespace {

using namespace wisp::broker;
using namespace std::chrono_literals;

constexpr int Classes = 50;
constexpr int Words = 2000;

std::string TempPath(const std::string& AName) {
  return (std::filesystem::temp_directory_path() / AName).string();
}

void RemoveDb(const std::string& APath) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(APath + suffix);
}

// Record i of a varied log: 50 classes, the four levels, texts of ordinary
// length drawn from a vocabulary of 2000 words.
TReceivedRecord Record(int64_t i) {
  TReceivedRecord r;
  r.Client = 1 + static_cast<int>(i % 3);
  r.Received = 46000.5 + static_cast<double>(i) / 86400000.0;
  r.Peer = "peer0";
  r.Service = "bench";
  auto& m = r.Record;
  m.MessageText = "message " + std::to_string(i) + " about word" +
                  std::to_string((i * 7919) % Words) + " and word" +
                  std::to_string((i * 104729) % Words) + ", an ordinary line";
  m.Level = static_cast<wisp::TgoLogLevel>(i % 4);
  m.ProcessId = 4242;
  m.ThreadId = 1;
  m.AppName = "bench";
  m.TimeStamp = r.Received;
  m.LogClass = "TClass" + std::to_string(i % Classes);
  m.ClientID = 46000.5;
  return r;
}

void BM_StoreWrite(benchmark::State& state) {
  const std::string path = TempPath("wisp-bench-write.sqlite");
  RemoveDb(path);
  int64_t written = 0;
  {
    TLogStore store(path, TLogStore::TMode::Write);
    store.StartRun(46000.5, "bench");
    constexpr int Batch = 5000;
    for (auto _ : state) {
      state.PauseTiming();
      std::vector<TReceivedRecord> batch;
      batch.reserve(Batch);
      for (int i = 0; i < Batch; ++i) batch.push_back(Record(written + i));
      state.ResumeTiming();
      store.Write(batch, {});
      written += Batch;
    }
  }
  state.SetItemsProcessed(written);
  RemoveDb(path);
}
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints nothing: the receive rate without a terminal in the way.
class TNullOutput : public TOutput {
 protected:
  void Write(const std::string&) override {}
};

class TCounter : public IRecordSink {
 public:
  void ClientConnected(const TClientConnection&) override {}
  void RecordReceived(const TReceivedRecord&) override { FCount.fetch_add(1); }
  uint64_t Count() const { return FCount.load(); }

 private:
  std::atomic<uint64_t> FCount{0};
};

using benchzmq::FreeEndpoint;

void BM_ReceiveAndStore(benchmark::State& state) {
  const std::string path = TempPath("wisp-bench-receive.sqlite");
  RemoveDb(path);
  constexpr int Batch = 50000;
  double receiveSeconds = 0, storeSeconds = 0;
  uint64_t total = 0;
  {
    TNullOutput output;
    TStoreSettings settings;
    settings.Path = path;
    settings.MaxWaiting = 10'000'000;
    TStoreWriter writer(settings, output);
    writer.Start();
    TCounter counter;
    TClientTable clients;
    TLogBroker broker(output, clients);
    broker.AddSink(writer);
    broker.AddSink(counter);
    const std::string endpoint = FreeEndpoint();
    if (!broker.Start(endpoint)) {
      state.SkipWithError("cannot bind");
      return;
    }
    const auto payload = rtl::ProtocolBuffer::Encode(Record(1).Record);
    benchzmq::RawSenders sender(
        1, endpoint,
        benchzmq::RequestFrames("bench", std::string(payload.begin(), payload.end())));
    for (auto _ : state) {
      const auto started = std::chrono::steady_clock::now();
      for (int i = 0; i < Batch; ++i) sender.Send(0);
      total += Batch;
      while (counter.Count() < total) std::this_thread::yield();
      const auto received = std::chrono::steady_clock::now();
      writer.Flush(60s);
      const auto stored = std::chrono::steady_clock::now();
      receiveSeconds += std::chrono::duration<double>(received - started).count();
      storeSeconds += std::chrono::duration<double>(stored - started).count();
    }
  }
  state.counters["received_per_s"] = static_cast<double>(total) / receiveSeconds;
  state.counters["stored_per_s"] = static_cast<double>(total) / storeSeconds;
  RemoveDb(path);
}
BENCHMARK(BM_ReceiveAndStore)->Unit(benchmark::kMillisecond)->Iterations(4);

// One million records, written once for the query benchmarks.
const std::string& MillionRecords() {
  static const std::string path = [] {
    const std::string file = TempPath("wisp-bench-million.sqlite");
    RemoveDb(file);
    TLogStore store(file, TLogStore::TMode::Write);
    store.StartRun(46000.5, "bench");
    for (int64_t start = 0; start < 1'000'000; start += 10000) {
      std::vector<TReceivedRecord> batch;
      for (int64_t i = start; i < start + 10000; ++i) batch.push_back(Record(i));
      store.Write(batch, {});
    }
    return file;
  }();
  return path;
}

void Query(benchmark::State& state, const std::string& ATerms) {
  TLogStore store(MillionRecords(), TLogStore::TMode::Read);
  const TQueryParse parse = ParseQuery(ATerms, rtl::Now());
  size_t found = 0;
  for (auto _ : state) found = store.Find(parse.Query).size();
  state.counters["found"] = static_cast<double>(found);
}

void BM_QueryClassAndLevel(benchmark::State& state) {
  Query(state, "class=TClass7 level>=Warning");
}
BENCHMARK(BM_QueryClassAndLevel)->Unit(benchmark::kMillisecond);

void BM_QueryClassLevelNewest100(benchmark::State& state) {
  Query(state, "class=TClass7 level>=Warning limit=100");
}
BENCHMARK(BM_QueryClassLevelNewest100)->Unit(benchmark::kMillisecond);

void BM_QueryText(benchmark::State& state) { Query(state, "text:word1234"); }
BENCHMARK(BM_QueryText)->Unit(benchmark::kMillisecond);

// A phrase with a class: the phrase of record 12345 and its class.
void BM_QueryTextAndClass(benchmark::State& state) {
  const int64_t i = 12345;
  Query(state, "text:\"about word" + std::to_string((i * 7919) % Words) + "\" class=TClass" +
                   std::to_string(i % Classes));
}
BENCHMARK(BM_QueryTextAndClass)->Unit(benchmark::kMillisecond);

}  // namespace
