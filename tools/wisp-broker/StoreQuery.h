#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wisp::broker {

// What a search asks of the log store. Every condition that is set must hold.
struct TLogQuery {
  enum class TLevelTest { Any, Equal, AtLeast, Reply };
  TLevelTest LevelTest = TLevelTest::Any;
  int32_t Level = 0;
  std::optional<std::string> Class;
  std::optional<std::string> App;
  std::optional<int> Client;       // a number of the run below, or of the latest run
  std::optional<int64_t> Run;
  std::optional<double> Since;     // local date-times; Since inclusive,
  std::optional<double> Until;     // Until exclusive
  std::string TextMatch;           // an FTS5 expression built from text: terms
  std::optional<int64_t> Limit;    // the newest N of the matches
  int64_t AfterId = 0;             // only records stored after this one

  bool operator==(const TLogQuery&) const = default;
};

struct TQueryParse {
  TLogQuery Query;
  std::string Error;  // empty when every term was understood
};

// Reads search terms separated by blanks: level=NAME, level>=NAME, class=NAME,
// app=NAME, client=N, run=N, since=TIME, until=TIME, text:WORDS or
// text:"a phrase", limit=N. A value may be put in double quotes to hold
// blanks. TIME is HH:MM[:SS] (that time today, by ANow) or
// YYYY-MM-DD[THH:MM[:SS]]; "until" takes in the whole unit it names (until=10:30
// holds 10:30:59, until=2026-12-13 the whole day). Level names are the
// broker's ("Info", "FYI", "Warning", "Error", "Enter", "Exit", "Reply"),
// in any letter case. A term not understood is an error that names it.
TQueryParse ParseQuery(std::string_view ATerms, double ANow);

// The help text of the terms, for --help and the console's help.
std::string QueryHelpText();

}  // namespace wisp::broker
