/*
 * Turns a console search string into a TLogQuery. ParseQuery splits the string at blanks outside
 * double quotes. ReadTerm breaks each term into key, operator and value, and ApplyTerm checks the
 * value for its key and sets the matching field. The first term that fails stops the parse with a
 * message naming it. A later term for the same key overwrites an earlier one, except text:, whose
 * terms are joined with AND into one FTS5 expression.
 */
#include "tools/wisp-broker/StoreQuery.h"

#include <cctype>
#include <cmath>

#include "rtl/DateTime.h"
#include "tools/wisp-broker/ParseNumber.h"

namespace wisp::broker {
namespace {

struct TTerm {
  std::string Text;   // as typed, for messages
  std::string Key;
  std::string Op;     // "=", ">=" or ":"
  std::string Value;  // quotes removed
  // Set when the value came wrapped in quotes; FtsString then takes a trailing * literally.
  bool Quoted = false;
};

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Lower(std::string AText) {
  for (char& c : AText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return AText;
}

// Splits the terms at blanks outside double quotes.
bool SplitTerms(std::string_view AText, std::vector<std::string>& ATerms, std::string& AError) {
  // A quote toggles quoting, so in app="my app" level=Error the blank inside quotes stays in the
  // first term. The quotes are kept here and removed by ReadTerm.
  size_t i = 0;
  while (i < AText.size()) {
    while (i < AText.size() && IsBlank(AText[i])) ++i;
    if (i >= AText.size()) break;
    const size_t start = i;
    bool quoted = false;
    while (i < AText.size() && (quoted || !IsBlank(AText[i]))) {
      if (AText[i] == '"') quoted = !quoted;
      ++i;
    }
    if (quoted) {
      AError = "unclosed quote in '" + std::string(AText.substr(start)) + "'";
      return false;
    }
    ATerms.emplace_back(AText.substr(start, i - start));
  }
  return true;
}

// The first of '=', '>' or ':' ends the key, so a key cannot hold them, but the value may:
// text:a=b gives key text, ':' and value "a=b". A lone '>' and an empty key are rejected. Quotes
// are removed only when they wrap the whole value; any other quote, as in app=a"b, rejects the
// term.
bool ReadTerm(const std::string& AText, TTerm& ATerm) {
  ATerm.Text = AText;
  size_t op = AText.find_first_of("=>:");
  if (op == std::string::npos || op == 0) return false;
  ATerm.Key = Lower(AText.substr(0, op));
  if (AText.compare(op, 2, ">=") == 0) {
    ATerm.Op = ">=";
  } else if (AText[op] == '>') {
    return false;
  } else {
    ATerm.Op = AText.substr(op, 1);
  }
  std::string value = AText.substr(op + ATerm.Op.size());
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
    ATerm.Quoted = true;
  }
  if (value.find('"') != std::string::npos) return false;
  ATerm.Value = value;
  return true;
}

struct TLevelName {
  const char* Name;
  int32_t Level;
};
// The numbers follow the order of the broker's level names: Info 0 through Exit 5.
constexpr TLevelName LEVELS[] = {{"info", 0},  {"fyi", 1},   {"warning", 2},
                                 {"error", 3}, {"enter", 4}, {"exit", 5}};

bool ParseLevel(const std::string& AName, int32_t& ALevel) {
  const std::string name = Lower(AName);
  for (const TLevelName& level : LEVELS) {
    if (name == level.Name) {
      ALevel = level.Level;
      return true;
    }
  }
  return false;
}

// Reads "HH:MM[:SS]" from the start of AText; AUnit becomes the unit given.
bool ParseClock(std::string_view AText, double& ATime, double& AUnit) {
  int hour = 0, minute = 0, second = 0;
  // Exactly "HH:MM" or "HH:MM:SS", which also keeps the index reads in range. The unit is a minute
  // or a second as a fraction of a day.
  if (AText.size() != 5 && AText.size() != 8) return false;
  if (AText[2] != ':' || !ParseNumber(AText.substr(0, 2), hour) ||
      !ParseNumber(AText.substr(3, 2), minute))
    return false;
  AUnit = 1.0 / (24 * 60);
  if (AText.size() == 8) {
    if (AText[5] != ':' || !ParseNumber(AText.substr(6, 2), second)) return false;
    AUnit = 1.0 / (24 * 60 * 60);
  }
  rtl::TDateTime time;
  if (!rtl::TryEncodeTime(hour, minute, second, 0, time)) return false;
  ATime = time;
  return true;
}

// A moment and the length of the unit it was given in (a day, a minute, a second).
bool ParseMoment(const std::string& AText, double ANow, double& AMoment, double& AUnit) {
  std::string_view text = AText;
  // Dashes at positions 4 and 7 mark a date. A 'T' may follow, then a clock of exactly 5 or 8
  // characters, e.g. "2026-12-13T10:30" is that date plus 10:30 with a one-minute unit.
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    int year = 0, month = 0, day = 0;
    if (!ParseNumber(text.substr(0, 4), year) || !ParseNumber(text.substr(5, 2), month) ||
        !ParseNumber(text.substr(8, 2), day))
      return false;
    rtl::TDateTime date;
    if (!rtl::TryEncodeDate(year, month, day, date)) return false;
    AMoment = date;
    AUnit = 1;
    if (text.size() == 10) return true;
    if (text[10] != 'T' && text[10] != 't') return false;
    double time = 0;
    if (!ParseClock(text.substr(11), time, AUnit)) return false;
    AMoment += time;
    return true;
  }
  double time = 0;
  if (!ParseClock(text, time, AUnit)) return false;
  // A clock alone is counted from the start of ANow's day.
  AMoment = std::floor(ANow) + time;
  return true;
}

// One word or phrase as an FTS5 string; a trailing * on a word asks for a prefix.
std::string FtsString(std::string AText, bool AQuoted) {
  bool prefix = false;
  if (!AQuoted && AText.size() > 1 && AText.back() == '*') {
    prefix = true;
    AText.pop_back();
  }
  std::string result = "\"";
  for (const char c : AText) {
    result += c;
    if (c == '"') result += '"';
  }
  result += '"';
  if (prefix) result += '*';
  return result;
}

std::string Bad(const TTerm& ATerm, const std::string& AWhy) {
  return "search term '" + ATerm.Text + "': " + AWhy;
}

std::string ApplyTerm(const TTerm& ATerm, double ANow, TLogQuery& AQuery) {
  const std::string& key = ATerm.Key;
  const std::string& value = ATerm.Value;
  if (key == "level" && ATerm.Op == "=") {
    if (Lower(value) == "reply") {
      AQuery.LevelTest = TLogQuery::TLevelTest::Reply;
      return {};
    }
    if (!ParseLevel(value, AQuery.Level))
      return Bad(ATerm, "level is one of Info, FYI, Warning, Error, Enter, Exit, Reply");
    AQuery.LevelTest = TLogQuery::TLevelTest::Equal;
    return {};
  }
  if (key == "level" && ATerm.Op == ">=") {
    // Only Info through Error (0 to 3) are allowed with '>='; Enter and Exit are rejected.
    if (!ParseLevel(value, AQuery.Level) || AQuery.Level > 3)
      return Bad(ATerm, "level>= takes Info, FYI, Warning or Error");
    AQuery.LevelTest = TLogQuery::TLevelTest::AtLeast;
    return {};
  }
  if (ATerm.Op == ":") {
    if (key != "text") return Bad(ATerm, "only text: takes a ':'");
    if (value.empty()) return Bad(ATerm, "text: needs a word or a \"phrase\"");
    // Joining with AND means every text: term must match.
    if (!AQuery.TextMatch.empty()) AQuery.TextMatch += " AND ";
    AQuery.TextMatch += FtsString(value, ATerm.Quoted);
    return {};
  }
  // Only '=' and '>=' remain here, and '>=' was handled for level above.
  if (ATerm.Op != "=") return Bad(ATerm, "only level takes '>='");
  if (key == "class") {
    AQuery.Class = value;
  } else if (key == "app") {
    AQuery.App = value;
  } else if (key == "client") {
    int number = 0;
    if (!ParseNumber(value, number) || number <= 0) return Bad(ATerm, "client takes a number");
    AQuery.Client = number;
  } else if (key == "run") {
    int64_t run = 0;
    if (!ParseNumber(value, run) || run <= 0) return Bad(ATerm, "run takes a number");
    AQuery.Run = run;
  } else if (key == "since" || key == "until") {
    double moment = 0, unit = 0;
    if (!ParseMoment(value, ANow, moment, unit))
      return Bad(ATerm, "a time is HH:MM[:SS] or YYYY-MM-DD[THH:MM[:SS]]");
    if (key == "since") {
      AQuery.Since = moment;
    } else {
      // Until is exclusive, so adding the unit takes in the whole unit named: until=10:30 stops
      // just before 10:31, and a date alone takes in the whole day.
      AQuery.Until = moment + unit;
    }
  } else if (key == "limit") {
    int64_t limit = 0;
    if (!ParseNumber(value, limit) || limit <= 0) return Bad(ATerm, "limit takes a number above 0");
    AQuery.Limit = limit;
  } else {
    return Bad(ATerm, "unknown term '" + key + "'");
  }
  return {};
}

}  // namespace

TQueryParse ParseQuery(std::string_view ATerms, double ANow) {
  TQueryParse result;
  std::vector<std::string> terms;
  if (!SplitTerms(ATerms, terms, result.Error)) return result;
  for (const std::string& text : terms) {
    TTerm term;
    if (!ReadTerm(text, term)) {
      result.Error = "search term '" + text + "' is not understood (type help for the terms)";
      return result;
    }
    // An empty string means the term was accepted. On an error, Query still holds what earlier
    // terms set.
    result.Error = ApplyTerm(term, ANow, result.Query);
    if (!result.Error.empty()) return result;
  }
  return result;
}

std::string QueryHelpText() {
  return "Search terms (all must hold; a value may be quoted to hold blanks):\n"
         "  level=NAME, level>=NAME   Info, FYI, Warning, Error (Enter, Exit, Reply with =)\n"
         "  class=NAME  app=NAME      log class, application name\n"
         "  client=N  run=N           client number (of the latest run unless run=N)\n"
         "  since=TIME  until=TIME    HH:MM[:SS] today or YYYY-MM-DD[THH:MM[:SS]]\n"
         "  text:WORD  text:\"a phrase\"  full-text search in the message text (WORD* for a prefix)\n"
         "  limit=N                   only the newest N matches\n";
}

}  // namespace wisp::broker
