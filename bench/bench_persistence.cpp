// The persistence engine writing and reading a graph of 10,000 objects (a
// few scalar kinds, a child object, a string list, a generic list), next to
// nlohmann/json with hand-written to_json/from_json for the same classes:
// what a C++ programmer writes without reflection. Objects/s and MB/s of
// the engine's JSON.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/Generics.h"
#include "rtl/Object.h"
#include "rtl/Stream.h"
#include "rtl/StringList.h"
#include "xlib/xJson/lib/x.Persistence.h"

namespace bench {

class TBenchChild : public rtl::TPersistent {
  RTL_CLASS(TBenchChild, rtl::TPersistent)
 public:
  std::int64_t Id = 0;
  std::string Note;
};

class TBenchItem : public rtl::TPersistent {
  RTL_CLASS(TBenchItem, rtl::TPersistent)
 public:
  std::int32_t Count = 0;
  double Ratio = 0;
  bool Enabled = false;
  std::string Caption;
  TBenchChild* Child() const { return child_.get(); }
  rtl::TStringList* Tags() const { return tags_.get(); }
  rtl::generics::TList<double>* Samples() const { return samples_.get(); }

 private:
  // The child, tags and samples are created along with each item, so their getters never return
  // null and Fill can write through them directly.
  std::unique_ptr<TBenchChild> child_ = std::make_unique<TBenchChild>();
  std::unique_ptr<rtl::TStringList> tags_ = std::make_unique<rtl::TStringList>();
  std::unique_ptr<rtl::generics::TList<double>> samples_ = std::make_unique<rtl::generics::TList<double>>();
};

class TBenchRoot : public rtl::TPersistent {
  RTL_CLASS(TBenchRoot, rtl::TPersistent)
 public:
  rtl::generics::TObjectList<TBenchItem>* Items() const { return items_.get(); }

 private:
  std::unique_ptr<rtl::generics::TObjectList<TBenchItem>> items_ =
      std::make_unique<rtl::generics::TObjectList<TBenchItem>>();
};

// The same classes as plain structs, for the hand-written comparison.
struct Child {
  std::int64_t Id = 0;
  std::string Note;
};
struct Item {
  std::int32_t Count = 0;
  double Ratio = 0;
  bool Enabled = false;
  std::string Caption;
  // Held by value here, while TBenchItem reaches its child through a getter.
  Child child;
  std::vector<std::string> Tags;
  std::vector<double> Samples;
};
struct Root {
  std::vector<std::unique_ptr<Item>> Items;
};

void to_json(nlohmann::json& j, const Child& c) { j = {{"Id", c.Id}, {"Note", c.Note}}; }
void from_json(const nlohmann::json& j, Child& c) {
  j.at("Id").get_to(c.Id);
  j.at("Note").get_to(c.Note);
}
void to_json(nlohmann::json& j, const Item& i) {
  // nlohmann::json keeps object keys in a sorted map, so the output is in alphabetical key order
  // whatever order is listed here.
  j = {{"Caption", i.Caption}, {"Child", i.child},     {"Count", i.Count}, {"Enabled", i.Enabled},
       {"Ratio", i.Ratio},     {"Samples", i.Samples}, {"Tags", i.Tags}};
}
// at throws if a key is missing, so a truncated document fails the load instead of leaving fields
// at their defaults.
void from_json(const nlohmann::json& j, Item& i) {
  j.at("Caption").get_to(i.Caption);
  j.at("Child").get_to(i.child);
  j.at("Count").get_to(i.Count);
  j.at("Enabled").get_to(i.Enabled);
  j.at("Ratio").get_to(i.Ratio);
  j.at("Samples").get_to(i.Samples);
  j.at("Tags").get_to(i.Tags);
}
void to_json(nlohmann::json& j, const Root& r) {
  nlohmann::json items = nlohmann::json::array();
  for (const auto& i : r.Items) items.push_back(*i);
  j = {{"Items", std::move(items)}};
}
void from_json(const nlohmann::json& j, Root& r) {
  // Clearing first means a reused Root is replaced rather than appended to.
  r.Items.clear();
  for (const auto& e : j.at("Items")) {
    auto i = std::make_unique<Item>();
    e.get_to(*i);
    r.Items.push_back(std::move(i));
  }
}

}  // namespace bench

using namespace bench;

RTL_DESCRIBE(TBenchChild, "bench") {
  // Plain fields are given with a member pointer for reading and for writing; Child, Tags and
  // Samples below are given only by their getters.
  c.Published().Property("Id", &TBenchChild::Id, &TBenchChild::Id).Property("Note", &TBenchChild::Note, &TBenchChild::Note);
}
RTL_DESCRIBE(TBenchItem, "bench") {
  c.Published()
      .Property("Count", &TBenchItem::Count, &TBenchItem::Count)
      .Property("Ratio", &TBenchItem::Ratio, &TBenchItem::Ratio)
      .Property("Enabled", &TBenchItem::Enabled, &TBenchItem::Enabled)
      .Property("Caption", &TBenchItem::Caption, &TBenchItem::Caption)
      .Property("Child", &TBenchItem::Child)
      .Property("Tags", &TBenchItem::Tags)
      .Property("Samples", &TBenchItem::Samples);
}
RTL_DESCRIBE(TBenchRoot, "bench") { c.Published().Property("Items", &TBenchRoot::Items); }

namespace {

// Both graphs hold this many items, and Report multiplies iterations by it for objects/s.
constexpr int kObjects = 10000;

void Fill(TBenchRoot& root, Root& plain) {
  // Registration happens inside Fill, which runs only once, when TGraph is first built.
  rtl::RegisterClasses({TBenchChild::StaticClass(), TBenchItem::StaticClass(), TBenchRoot::StaticClass()});
  for (int i = 0; i < kObjects; ++i) {
    auto item = std::make_unique<TBenchItem>();
    item->Count = i;
    // i / 7.0 gives repeating fractions, so item 1 has a Ratio of 0.142857..., which makes the
    // writers produce long floating-point output.
    item->Ratio = i / 7.0;
    item->Enabled = i % 2 == 0;
    item->Caption = "item number " + std::to_string(i);
    item->Child()->Id = 1000000 + i;
    item->Child()->Note = "child";
    item->Tags()->Add("alpha");
    item->Tags()->Add("beta");
    // For item i = 4 the samples are 1, 2 and 3, since 4 * 0.25 is 1.
    for (int k = 0; k < 3; ++k) item->Samples()->Add(i * 0.25 + k);
    auto p = std::make_unique<Item>();
    p->Count = item->Count;
    p->Ratio = item->Ratio;
    p->Enabled = item->Enabled;
    p->Caption = item->Caption;
    // The plain struct copies the item field by field, so both serializers write the same values.
    p->child = {item->Child()->Id, item->Child()->Note};
    p->Tags = {"alpha", "beta"};
    for (int k = 0; k < 3; ++k) p->Samples.push_back(i * 0.25 + k);
    root.Items()->Add(std::move(item));
    plain.Items.push_back(std::move(p));
  }
}

struct TGraph {
  TBenchRoot root;
  Root plain;
  std::string json;
  // Built once; json is the engine's own output, and its length is the byte base for all four
  // benchmarks, including the two nlohmann ones.
  TGraph() {
    Fill(root, plain);
    rtl::TMemoryStream s;
    wisp::XPersistence::SaveSettingsToStream(&root, s);
    json = s.DataString();
  }
};

// Each benchmark calls this before its timing loop, so building the graph and the reference JSON
// is never timed.
TGraph& Graph() {
  static TGraph graph;
  return graph;
}

// objects/s is iterations times kObjects divided by elapsed time. MB/s uses the engine's JSON size
// for every benchmark, so nlohmann's own text length does not enter.
void Report(benchmark::State& state, size_t bytes) {
  state.counters["objects/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_WriteXPersistence(benchmark::State& state) {
  TGraph& g = Graph();
  for (auto _ : state) {
    rtl::TMemoryStream s;
    wisp::XPersistence::SaveSettingsToStream(&g.root, s);
    benchmark::DoNotOptimize(s.DataString().data());
  }
  Report(state, g.json.size());
}

void BM_WriteHandWrittenNlohmann(benchmark::State& state) {
  TGraph& g = Graph();
  for (auto _ : state) {
    std::string text = nlohmann::json(g.plain).dump();
    benchmark::DoNotOptimize(text.data());
  }
  Report(state, g.json.size());
}

void BM_ReadXPersistence(benchmark::State& state) {
  TGraph& g = Graph();
  rtl::TMemoryStream s(g.json);
  for (auto _ : state) {
    TBenchRoot root;
    wisp::XPersistence::LoadSettingsFromStream(&root, s);
    // A load that yields fewer or more than kObjects items marks the run as failed.
    if (root.Items()->Count() != kObjects) state.SkipWithError("objects lost");
  }
  Report(state, g.json.size());
}

void BM_ReadHandWrittenNlohmann(benchmark::State& state) {
  TGraph& g = Graph();
  // The nlohmann text is produced once, outside timing, from the same plain graph.
  const std::string text = nlohmann::json(g.plain).dump();
  for (auto _ : state) {
    Root root;
    // The time includes both parsing into a json value and converting it into the structs.
    nlohmann::json::parse(text).get_to(root);
    if (root.Items.size() != kObjects) state.SkipWithError("objects lost");
  }
  Report(state, g.json.size());
}

BENCHMARK(BM_WriteXPersistence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteHandWrittenNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXPersistence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHandWrittenNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace
