// The RTTI JSON serializer writing and reading a graph of 10,000 objects,
// next to hand-written nlohmann/json to_json/from_json for the same graph.
// Items/s are objects per second, bytes/s the JSON text.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rtl/DateTimeFormat.h"
#include "rtl/Generics.h"
#include "rtl/Object.h"
#include "serializer/json.serializer.h"

namespace bench {

// The values 0, 1 and 2 follow declaration order. kKindNames and the i % 3 in MakeCatalog both
// depend on that order.
enum class TKind : std::uint8_t { kdPlain, kdSpecial, kdArchived };
// Describes TKind to the type system with the same three names that the hand-written code spells
// out in kKindNames.
RTL_ENUM(TKind, "bench", kdPlain, kdSpecial, kdArchived)

struct TPlace {
  int X = 0;
  int Y = 0;
};
// Describes TPlace as a record with fields X and Y, so it can serve as a property value of TItem.
RTL_RECORD(TPlace, "bench") { r.Field("X", &TPlace::X).Field("Y", &TPlace::Y); }

// Holds one member of each kind the benchmark compares: integer, string, floating point, boolean,
// enumeration, date, record and integer vector.
class TItem : public rtl::TObject {
  RTL_CLASS(TItem, rtl::TObject)
 public:
  int Id = 0;
  std::string Name;
  double Price = 0;
  bool Active = false;
  TKind Kind = TKind::kdPlain;
  rtl::TDateTime Stamp;
  TPlace Place;
  std::vector<int> Codes;
};

// Owns its item list. The list is exposed through a getter and setter pair rather than a data
// member.
class TCatalog : public rtl::TObject {
  RTL_CLASS(TCatalog, rtl::TObject)
 public:
  std::string Title;
  rtl::TObjectList<TItem>* Items() const { return items_.get(); }
  void SetItems(rtl::TObjectList<TItem>* v) {
    // The guard matters because reset with the pointer already held would delete the list that is
    // still in use.
    if (v != items_.get()) items_.reset(v);
  }

 private:
  // Created along with the catalog, so Items() is non-null for any new catalog. MakeCatalog and
  // HandRead depend on this.
  std::unique_ptr<rtl::TObjectList<TItem>> items_ = std::make_unique<rtl::TObjectList<TItem>>();
};

}  // namespace bench

// Each property uses the same data member for reading and writing.
RTL_DESCRIBE(bench::TItem, "bench") {
  using bench::TItem;
  c.Published()
      .Property("Id", &TItem::Id, &TItem::Id)
      .Property("Name", &TItem::Name, &TItem::Name)
      .Property("Price", &TItem::Price, &TItem::Price)
      .Property("Active", &TItem::Active, &TItem::Active)
      .Property("Kind", &TItem::Kind, &TItem::Kind)
      .Property("Stamp", &TItem::Stamp, &TItem::Stamp)
      .Property("Place", &TItem::Place, &TItem::Place)
      .Property("Codes", &TItem::Codes, &TItem::Codes);
}

RTL_DESCRIBE(bench::TCatalog, "bench") {
  using bench::TCatalog;
  c.Published()
      .Property("Title", &TCatalog::Title, &TCatalog::Title)
      .Property("Items", &TCatalog::Items, &TCatalog::SetItems);
}

namespace bench {

// Indexed by TKind's underlying value, so its order must match the enum declaration.
const char* const kKindNames[] = {"kdPlain", "kdSpecial", "kdArchived"};

// ---- Hand-written nlohmann/json for the same graph and the same members ----

void to_json(nlohmann::json& j, const TPlace& p) { j = nlohmann::json{{"X", p.X}, {"Y", p.Y}}; }
// at() throws when a key is missing, so a partial object is rejected instead of being read with
// defaults.
void from_json(const nlohmann::json& j, TPlace& p) {
  j.at("X").get_to(p.X);
  j.at("Y").get_to(p.Y);
}

// Kind is written by name and Stamp as ISO 8601 text. Place uses the TPlace overload above, and
// Codes becomes a JSON array.
void to_json(nlohmann::json& j, const TItem& i) {
  j = nlohmann::json{{"Id", i.Id},
                     {"Name", i.Name},
                     {"Price", i.Price},
                     {"Active", i.Active},
                     {"Kind", kKindNames[static_cast<int>(i.Kind)]},
                     {"Stamp", rtl::DateToISO8601(i.Stamp)},
                     {"Place", i.Place},
                     {"Codes", i.Codes}};
}
void from_json(const nlohmann::json& j, TItem& i) {
  j.at("Id").get_to(i.Id);
  j.at("Name").get_to(i.Name);
  j.at("Price").get_to(i.Price);
  j.at("Active").get_to(i.Active);
  // get_ref throws if Kind is not a string. A name that matches none of the three leaves Kind at
  // its default, kdPlain. For example, "kdArchived" matches at k = 2.
  const std::string& kind = j.at("Kind").get_ref<const std::string&>();
  for (int k = 0; k < 3; ++k)
    if (kind == kKindNames[k]) i.Kind = static_cast<TKind>(k);
  // The inverse of the DateToISO8601 call in to_json.
  i.Stamp = rtl::ISO8601ToDate(j.at("Stamp").get_ref<const std::string&>());
  j.at("Place").get_to(i.Place);
  j.at("Codes").get_to(i.Codes);
}

namespace {

// Report multiplies iterations by this value to give objects per second.
constexpr int kObjects = 10'000;

// Each field is derived from the index. For i = 5: Price 1.35, Active false, Kind kdArchived (5 %
// 3 = 2), Place {5, -5}, Codes {5, 6, 7}.
std::unique_ptr<TCatalog> MakeCatalog() {
  auto c = std::make_unique<TCatalog>();
  c->Title = "catalog";
  for (int i = 0; i < kObjects; ++i) {
    auto item = std::make_unique<TItem>();
    item->Id = i;
    item->Name = "item number " + std::to_string(i);
    item->Price = i * 0.25 + 0.1;
    item->Active = i % 2 == 0;
    item->Kind = static_cast<TKind>(i % 3);
    item->Stamp = 46000.5 + i;
    item->Place = {i, -i};
    item->Codes = {i, i + 1, i + 2};
    // The list takes ownership of the item.
    c->Items()->Add(std::move(item));
  }
  return c;
}

// Builds the same shape of document as the serializer's input: Title plus an Items array.
nlohmann::json HandWritten(const TCatalog& c) {
  nlohmann::json items = nlohmann::json::array();
  // push_back(*i) converts each item through the TItem to_json overload, found by
  // argument-dependent lookup.
  for (const TItem* i : *c.Items()) items.push_back(*i);
  return nlohmann::json{{"Title", c.Title}, {"Items", std::move(items)}};
}

// parse throws on malformed text, and so does any missing key or wrong type in from_json.
std::unique_ptr<TCatalog> HandRead(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text);
  auto c = std::make_unique<TCatalog>();
  j.at("Title").get_to(c->Title);
  for (const auto& e : j.at("Items")) {
    auto item = std::make_unique<TItem>();
    from_json(e, *item);
    c->Items()->Add(std::move(item));
  }
  return c;
}

// The byte count from one round stands for every round, because each round encodes the same
// unchanged catalog.
void Report(benchmark::State& state, std::size_t bytes) {
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_SerializerWrite(benchmark::State& state) {
  auto catalog = MakeCatalog();
  wisp::TJsonSerializer s;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = s.ObjectToJsonString(catalog.get(), false);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  Report(state, bytes);
}
BENCHMARK(BM_SerializerWrite)->Unit(benchmark::kMillisecond);

void BM_HandWrittenNlohmannWrite(benchmark::State& state) {
  auto catalog = MakeCatalog();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = HandWritten(*catalog).dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  Report(state, bytes);
}
BENCHMARK(BM_HandWrittenNlohmannWrite)->Unit(benchmark::kMillisecond);

void BM_SerializerRead(benchmark::State& state) {
  wisp::TJsonSerializer s;
  // The text is produced once, before the loop. The temporary catalog dies at the end of this
  // statement and only the text is kept.
  const std::string text = s.ObjectToJsonString(MakeCatalog().get(), false);
  for (auto _ : state) {
    // Each round builds a fresh catalog and destroys it at the end of the round, so freeing the
    // graph is part of the time.
    std::unique_ptr<TCatalog> back = s.JsonToObject<TCatalog>(text);
    benchmark::DoNotOptimize(back.get());
  }
  Report(state, text.size());
}
BENCHMARK(BM_SerializerRead)->Unit(benchmark::kMillisecond);

void BM_HandWrittenNlohmannRead(benchmark::State& state) {
  // Same preparation as the serializer read: one text made before the loop from a temporary
  // catalog.
  const std::string text = HandWritten(*MakeCatalog()).dump();
  for (auto _ : state) {
    std::unique_ptr<TCatalog> back = HandRead(text);
    benchmark::DoNotOptimize(back.get());
  }
  Report(state, text.size());
}
BENCHMARK(BM_HandWrittenNlohmannRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
