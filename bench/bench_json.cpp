// The JSON token reader and writer on the three standard corpora, next to
// RapidJSON's SAX Reader and Writer on the same bytes in the same run.
//
// Read: the whole document token by token, every value converted (names and
// strings to std::string, numbers to int64 or double). Write: the same token
// stream, recorded once, replayed into each writer writing to memory. Both
// report MB/s of the corpus.
#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "rtl/Stream.h"
#include "xlib/xJson/lib/x.JSONReader.h"
#include "xlib/xJson/lib/x.JSONWriter.h"

namespace {

// The index into this array is the benchmark argument 0 to 2 that DenseRange(0, 2) passes below,
// and Tokens records exactly three streams, so the array must keep three entries in this order.
const char* const Corpora[] = {"canada.json", "citm_catalog.json", "twitter.json"};

// All three files are read together on the first call and kept for the process. A file that cannot
// be opened yields an empty string rather than an error, because the failed stream gives an empty
// iterator range; CheckCorpus turns that into a skipped benchmark.
const std::string& Corpus(int i) {
  static std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (const char* name : Corpora) {
      std::ifstream in(std::string(WISP_JSON_CORPUS_DIR) + "/" + name, std::ios::binary);
      all.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }();
  return texts[i];
}

// What a reader hands over, summed so that nothing is optimised away.
struct TSink {
  // Unsigned, so a sum that passes 2^64 wraps with defined behaviour instead of overflowing.
  std::uint64_t sum = 0;
  void Take(const std::string& s) { sum += s.size(); }
  // A negative value converts modulo 2^64, so -1 adds 2^64-1, which just wraps the sum.
  void Take(std::int64_t v) { sum += static_cast<std::uint64_t>(v); }
  // Only 0 or 1 is added, so 3.7 adds 1; casting d itself would be undefined for negatives or
  // values such as 1e30 beyond the uint64 range.
  void Take(double d) { sum += static_cast<std::uint64_t>(d != 0); }
};

// Every benchmark calls this before its timing loop and returns at once on false, so an empty
// corpus is reported as skipped and is never timed.
bool CheckCorpus(benchmark::State& state, const std::string& text) {
  if (!text.empty()) return true;
  state.SkipWithError("corpus missing: install golang-github-valyala-fastjson-dev");
  return false;
}

// A fresh reader and sink are made per iteration; the loop pulls tokens until end of input, and
// names and strings reach the sink as copied std::string values, matching what TRapidSink
// receives.
void BM_ReadXJSON(benchmark::State& state) {
  const std::string& text = Corpus(static_cast<int>(state.range(0)));
  if (!CheckCorpus(state, text)) return;
  rtl::TMemoryStream stream(text);
  for (auto _ : state) {
    TSink sink;
    wisp::XJSONReader r(stream);
    for (bool done = false; !done;) {
      // Each case consumes the token Peek reported with its matching Read call; only jstoEOF sets
      // done and ends the loop.
      switch (r.Peek()) {
        case wisp::jstoBeginObject: r.ReadBeginObject(); break;
        case wisp::jstoEndObject: r.ReadEndObject(); break;
        case wisp::jstoBeginArray: r.ReadBeginArray(); break;
        case wisp::jstoEndArray: r.ReadEndArray(); break;
        case wisp::jstoName: sink.Take(r.ReadName()); break;
        // Booleans enter the sink as 0 or 1, as TRapidSink::Bool does.
        case wisp::jstoBoolean: sink.Take(static_cast<std::int64_t>(r.ReadBoolean())); break;
        case wisp::jstoNull: r.ReadNull(); break;
        case wisp::jstoText: sink.Take(r.ReadString()); break;
        case wisp::jstoNumber:
          // Numbers that fit int64 are read exactly; all others go through ReadDouble, mirroring
          // RapidJSON's split between Int64 and Double callbacks.
          if (r.IsInt64()) sink.Take(r.ReadInt64());
          else sink.Take(r.ReadDouble());
          break;
        case wisp::jstoEOF: done = true; break;
      }
    }
    benchmark::DoNotOptimize(sink.sum);
  }
  // Throughput is counted in corpus input bytes per iteration, the same base for every reader and
  // writer here.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(Corpora[state.range(0)]);
}

// Each callback returns true, since a false return makes RapidJSON's Parse stop and fail. Values
// go to the same TSink the XJSON reader uses, so both pay for the same conversions and string
// copies.
struct TRapidSink : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TRapidSink> {
  TSink sink;
  bool Null() { return true; }
  bool Bool(bool b) { return sink.Take(static_cast<std::int64_t>(b)), true; }
  bool Int(int i) { return sink.Take(static_cast<std::int64_t>(i)), true; }
  bool Uint(unsigned u) { return sink.Take(static_cast<std::int64_t>(u)), true; }
  bool Int64(int64_t i) { return sink.Take(static_cast<std::int64_t>(i)), true; }
  // A value above INT64_MAX becomes negative in this cast; it is only summed, so the wrap does not
  // matter.
  bool Uint64(uint64_t u) { return sink.Take(static_cast<std::int64_t>(u)), true; }
  bool Double(double d) { return sink.Take(d), true; }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return sink.Take(std::string(s, n)), true;
  }
  // Keys are copied like strings, matching ReadName's std::string result.
  bool Key(const char* s, rapidjson::SizeType n, bool) { return sink.Take(std::string(s, n)), true; }
  bool StartObject() { return true; }
  bool EndObject(rapidjson::SizeType) { return true; }
  bool StartArray() { return true; }
  bool EndArray(rapidjson::SizeType) { return true; }
};

// RapidJSON's default flags convert doubles quickly but not always to the
// nearest value; the full-precision flag does, as our reader always does.
template <unsigned Flags>
void BM_ReadRapidJSON(benchmark::State& state) {
  const std::string& text = Corpus(static_cast<int>(state.range(0)));
  if (!CheckCorpus(state, text)) return;
  for (auto _ : state) {
    TRapidSink handler;
    rapidjson::Reader reader;
    rapidjson::StringStream in(text.c_str());
    // Parse returns false on a syntax error or when a handler returns false, which none here does.
    if (!reader.Parse<Flags>(in, handler)) state.SkipWithError("RapidJSON refused the corpus");
    benchmark::DoNotOptimize(handler.sink.sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(Corpora[state.range(0)]);
}

// One token of a recorded stream.
struct TToken {
  // text is used by Name and String, i by Int and by Bool as 0 or 1, and d by Double.
  enum TKind { BeginObject, EndObject, BeginArray, EndArray, Name, String, Int, Double, Bool, Null };
  TKind kind;
  std::string text;
  std::int64_t i = 0;
  double d = 0;
};

// Parses a corpus once with RapidJSON and keeps every token, so both writers replay an identical
// sequence with identical values and only the writing is timed.
struct TRecorder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TRecorder> {
  std::vector<TToken> tokens;
  bool Add(TToken::TKind k) { return tokens.push_back({k, {}, 0, 0}), true; }
  bool Null() { return Add(TToken::Null); }
  // The bool is stored in i as 0 or 1; the writers turn it back with t.i != 0.
  bool Bool(bool b) { return tokens.push_back({TToken::Bool, {}, b, 0}), true; }
  // int and unsigned widen to int64 without loss, so both land in Int tokens.
  bool Int(int i) { return Int64(i); }
  bool Uint(unsigned u) { return Int64(u); }
  bool Int64(int64_t i) { return tokens.push_back({TToken::Int, {}, i, 0}), true; }
  // Only values up to INT64_MAX stay integers; 2^63 becomes the Double 9223372036854775808.0,
  // which is exact here but larger values lose digits beyond 53 bits.
  bool Uint64(uint64_t u) {
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return Int64(static_cast<int64_t>(u));
    return Double(static_cast<double>(u));
  }
  bool Double(double d) { return tokens.push_back({TToken::Double, {}, 0, d}), true; }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return tokens.push_back({TToken::String, std::string(s, n), 0, 0}), true;
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    return tokens.push_back({TToken::Name, std::string(s, n), 0, 0}), true;
  }
  bool StartObject() { return Add(TToken::BeginObject); }
  bool EndObject(rapidjson::SizeType) { return Add(TToken::EndObject); }
  bool StartArray() { return Add(TToken::BeginArray); }
  bool EndArray(rapidjson::SizeType) { return Add(TToken::EndArray); }
};

// The recording runs once, on the first call from a write benchmark, and the loop bound of 3 must
// match the number of entries in Corpora.
const std::vector<TToken>& Tokens(int i) {
  static std::vector<std::vector<TToken>> all = [] {
    std::vector<std::vector<TToken>> streams;
    for (int c = 0; c < 3; ++c) {
      TRecorder rec;
      rapidjson::Reader reader;
      rapidjson::StringStream in(Corpus(c).c_str());
      reader.Parse(in, rec);
      streams.push_back(std::move(rec.tokens));
    }
    return streams;
  }();
  return all[i];
}

void BM_WriteXJSON(benchmark::State& state) {
  const std::string& text = Corpus(static_cast<int>(state.range(0)));
  if (!CheckCorpus(state, text)) return;
  const std::vector<TToken>& tokens = Tokens(static_cast<int>(state.range(0)));
  size_t written = 0;
  for (auto _ : state) {
    rtl::TMemoryStream out;
    {
      wisp::XJSONWriter w(out);
      for (const TToken& t : tokens) {
        switch (t.kind) {
          case TToken::BeginObject: w.WriteBeginObject(); break;
          case TToken::EndObject: w.WriteEndObject(); break;
          case TToken::BeginArray: w.WriteBeginArray(); break;
          case TToken::EndArray: w.WriteEndArray(); break;
          case TToken::Name: w.WriteName(t.text); break;
          case TToken::String: w.WriteString(t.text); break;
          case TToken::Int: w.WriteInteger(t.i); break;
          case TToken::Double: w.WriteDouble(t.d); break;
          case TToken::Bool: w.WriteBoolean(t.i != 0); break;
          case TToken::Null: w.WriteNull(); break;
        }
      }
    }
    // Only the last iteration's output size is kept for the label; it can differ from the corpus
    // size because the corpora's whitespace and number spellings are not reproduced.
    written = out.DataString().size();
    benchmark::DoNotOptimize(out.DataString().data());
  }
  // Throughput is based on the input corpus, not on bytes written, so the two writers are compared
  // on the same base even when their outputs differ in length.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(std::string(Corpora[state.range(0)]) + ", " + std::to_string(written) +
                 " bytes out");
}

void BM_WriteRapidJSON(benchmark::State& state) {
  const std::string& text = Corpus(static_cast<int>(state.range(0)));
  if (!CheckCorpus(state, text)) return;
  const std::vector<TToken>& tokens = Tokens(static_cast<int>(state.range(0)));
  size_t written = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer out;
    // The plain Writer, not the pretty-printing one, so no indentation is produced.
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    for (const TToken& t : tokens) {
      switch (t.kind) {
        case TToken::BeginObject: w.StartObject(); break;
        case TToken::EndObject: w.EndObject(); break;
        case TToken::BeginArray: w.StartArray(); break;
        case TToken::EndArray: w.EndArray(); break;
        case TToken::Name:
          w.Key(t.text.data(), static_cast<rapidjson::SizeType>(t.text.size()));
          break;
        case TToken::String:
          w.String(t.text.data(), static_cast<rapidjson::SizeType>(t.text.size()));
          break;
        case TToken::Int: w.Int64(t.i); break;
        case TToken::Double: w.Double(t.d); break;
        case TToken::Bool: w.Bool(t.i != 0); break;
        case TToken::Null: w.Null(); break;
      }
    }
    written = out.GetSize();
    benchmark::DoNotOptimize(out.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(std::string(Corpora[state.range(0)]) + ", " + std::to_string(written) +
                 " bytes out");
}

// Each registration runs three times, once per corpus index 0, 1 and 2.
BENCHMARK(BM_ReadXJSON)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// Name replaces the template-argument name in the report, so the two flag variants show as
// separate readable rows.
BENCHMARK(BM_ReadRapidJSON<rapidjson::kParseDefaultFlags>)
    ->Name("BM_ReadRapidJSON")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRapidJSON<rapidjson::kParseFullPrecisionFlag>)
    ->Name("BM_ReadRapidJSONFullPrecision")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteXJSON)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidJSON)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
