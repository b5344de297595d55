// Property access through the type description next to a direct call.
#include <benchmark/benchmark.h>

#include "client/wisp.Modules.h"
#include "rtl/Object.h"

namespace {
// A minimal described class for the benchmarks: Count can be read and written through its accessor
// pair, while Caption has only a getter. They start at 42 and "a caption", so every read benchmark
// sees fixed values.
class TSample : public rtl::TObject {
  RTL_CLASS(TSample, rtl::TObject)
 public:
  int Count() const { return count_; }
  void SetCount(int v) { count_ = v; }
  const std::string& Caption() const { return caption_; }

 private:
  int count_ = 42;
  std::string caption_ = "a caption";
};
}  // namespace

// Registers both properties by name under "bench". The benchmarks below find them by that name
// through StaticClass or ClassType.
RTL_DESCRIBE(TSample, "bench") {
  c.Published().Property("Count", &TSample::Count, &TSample::SetCount).Property("Caption", &TSample::Caption);
}

namespace {
void BM_DirectCall(benchmark::State& state) {
  TSample s;
  rtl::TObject* o = &s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(o);
    // Passing o through DoNotOptimize on each round keeps the compiler from treating the object as
    // known and folding the call into the constant 42.
    benchmark::DoNotOptimize(static_cast<TSample*>(o)->Count());
  }
}
BENCHMARK(BM_DirectCall);

void BM_ReadIntegerThroughTValue(benchmark::State& state) {
  TSample s;
  // The lookup happens once, outside the loop, so only GetValue and AsInteger are timed.
  const rtl::TPropertyInfo* p = TSample::StaticClass()->GetProperty("Count");
  for (auto _ : state) {
    rtl::TValue v = p->GetValue(&s);
    benchmark::DoNotOptimize(v.AsInteger());
  }
}
BENCHMARK(BM_ReadIntegerThroughTValue);

void BM_LookupAndReadInteger(benchmark::State& state) {
  TSample s;
  for (auto _ : state) {
    // The class and the property are looked up from the live object on every round, so this time
    // includes the lookup that the benchmark above hoists out.
    rtl::TValue v = s.ClassType()->GetProperty("count")->GetValue(&s);
    benchmark::DoNotOptimize(v.AsInteger());
  }
}
BENCHMARK(BM_LookupAndReadInteger);

void BM_WriteIntegerThroughTValue(benchmark::State& state) {
  TSample s;
  const rtl::TPropertyInfo* p = TSample::StaticClass()->GetProperty("Count");
  const rtl::TValue v = rtl::TValue::From(7);
  // The same value is written on every round. Count is read once after the loop so the writes
  // still have an observable effect.
  for (auto _ : state) p->SetValue(&s, v);
  benchmark::DoNotOptimize(s.Count());
}
BENCHMARK(BM_WriteIntegerThroughTValue);

void BM_ReadStringAsText(benchmark::State& state) {
  TSample s;
  const rtl::TPropertyInfo* p = TSample::StaticClass()->GetProperty("Caption");
  // This times reading the string property into a TValue plus converting it back to text.
  for (auto _ : state) benchmark::DoNotOptimize(p->GetValue(&s).ToString());
}
BENCHMARK(BM_ReadStringAsText);
}  // namespace

int main(int argc, char** argv) {
  // Constructed before any benchmark runs and destroyed only when main returns, after Shutdown.
  wisp::ModuleScope modules;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
