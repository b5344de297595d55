/*
 * Formats date-times by walking a pattern and appending fields of a once-decoded TDateTimeParts,
 * and reads dates, times and ISO 8601 text back with cursor helpers that advance a shared index.
 * Render handles one pattern and recurses into the settings' own date and time patterns for long d
 * runs, t and c. The parsers move the index forward and leave the whole-text check to the public
 * Try functions, which trim, require every character to be consumed and write the result only on
 * success. The plain forms wrap the Try forms and raise EConvertError.
 */
#include "rtl/DateTimeFormat.h"

#include <cmath>

#include "rtl/Exception.h"
#include "rtl/Text.h"

namespace rtl {
namespace {

// ASCII only; other bytes pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Pads single digits: 7 gives "07"; 123 stays "123".
std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A date-time outside the calendar decodes to no month or weekday: no name.
template <std::size_t N>
const std::string& NameAt(const std::array<std::string, N>& names, int ordinal) {
  // Function-static, so the reference returned for an out-of-range ordinal stays valid after the
  // call.
  static const std::string none;
  return ordinal >= 1 && ordinal <= static_cast<int>(N) ? names[ordinal - 1] : none;
}

// Length of the run of the letter at i, ignoring case, at least 1: "dDdd" from 0 gives 4.
size_t RunLength(std::string_view p, size_t i) {
  size_t n = 1;
  while (i + n < p.size() && Lower(p[i + n]) == Lower(p[i])) ++n;
  return n;
}

// Render asks once per pattern, so an h written before the designator is also on the 12-hour
// clock; text inside quotes does not count, and a nested settings pattern decides for itself.
bool HasAmPm(std::string_view p) {
  char quote = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (StartsText("am/pm", p.substr(i)) || StartsText("a/p", p.substr(i)) ||
               StartsText("ampm", p.substr(i))) {
      return true;
    }
  }
  return false;
}

void Render(std::string_view p, const TDateTimeParts& t, double value, const TFormatSettings& fs,
            std::string& out, int depth) {
  // The top pattern is depth 0, so two levels of settings patterns render and a third renders
  // nothing, which also ends a settings pattern that refers to itself.
  if (depth > 2) return;  // the settings' own patterns may not nest further
  const bool twelve = HasAmPm(p);
  bool lastWasHour = false;
  for (size_t i = 0; i < p.size();) {
    char c = p[i];
    char lc = Lower(c);
    size_t n = RunLength(p, i);
    bool hour = false;
    // Quoted text is copied without its quotes; an unclosed quote runs to the end and i passes it,
    // ending the loop. The continue leaves lastWasHour as it was.
    if (c == '"' || c == '\'') {
      size_t end = p.find(c, i + 1);
      if (end == std::string_view::npos) end = p.size();
      out.append(p.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    std::string_view rest = p.substr(i);
    if (lc == 'a' && StartsText("am/pm", rest)) {
      // The designator is copied from the pattern text itself: "am/pm" at 14:00 gives "pm".
      std::string_view d = t.Hour < 12 ? rest.substr(0, 2) : rest.substr(3, 2);
      out.append(d);
      i += 5;
    } else if (lc == 'a' && StartsText("a/p", rest)) {
      // a/p gives the first or third character of the pattern text.
      out += t.Hour < 12 ? rest[0] : rest[2];
      i += 3;
    } else if (lc == 'a' && StartsText("ampm", rest)) {
      out += t.Hour < 12 ? fs.TimeAMString : fs.TimePMString;
      i += 4;
    } else if (lc == 'd') {
      // Runs 1-4 are fields, 5 the short date pattern, 6 or more the long one; day names use the
      // weekday of the raw value.
      switch (n) {
        case 1: out += std::to_string(t.Day); break;
        case 2: out += Two(t.Day); break;
        case 3: out += NameAt(fs.ShortDayNames, DayOfWeek(value)); break;
        case 4: out += NameAt(fs.LongDayNames, DayOfWeek(value)); break;
        case 5: Render(fs.ShortDateFormat, t, value, fs, out, depth + 1); break;
        default: Render(fs.LongDateFormat, t, value, fs, out, depth + 1); break;
      }
      i += n;
    } else if (lc == 'm') {
      // m or mm right after an hour is the minute; mmm and longer stay month names even there.
      if (lastWasHour && n <= 2) {
        out += n == 1 ? std::to_string(t.Minute) : Two(t.Minute);
      } else {
        switch (n) {
          case 1: out += std::to_string(t.Month); break;
          case 2: out += Two(t.Month); break;
          case 3: out += NameAt(fs.ShortMonthNames, t.Month); break;
          default: out += NameAt(fs.LongMonthNames, t.Month); break;
        }
      }
      i += n;
    } else if (lc == 'y') {
      // Two digits from the year modulo 100 (2024 gives "24"); three or more y pad to four digits
      // (year 5 gives "0005").
      if (n <= 2) out += Two(t.Year % 100);
      else {
        std::string y = std::to_string(t.Year);
        out += std::string(y.size() < 4 ? 4 - y.size() : 0, '0') + y;
      }
      i += n;
    } else if (lc == 'h') {
      int h = t.Hour;
      if (twelve) {
        // 12-hour clock: 0 becomes 12 and 13 becomes 1.
        h %= 12;
        if (h == 0) h = 12;
      }
      out += n == 1 ? std::to_string(h) : Two(h);
      hour = true;
      i += n;
    } else if (lc == 'n') {
      out += n == 1 ? std::to_string(t.Minute) : Two(t.Minute);
      i += n;
    } else if (lc == 's') {
      out += n == 1 ? std::to_string(t.Second) : Two(t.Second);
      i += n;
    } else if (lc == 'z') {
      std::string ms = std::to_string(t.MilliSecond);
      // z and zz give the milliseconds as is (5 gives "5"); three or more z pad to three ("005").
      out += n >= 3 ? std::string(3 - ms.size(), '0') + ms : ms;
      i += n;
    } else if (lc == 't') {
      // t is the short time pattern, tt and longer the long one.
      Render(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, t, value, fs, out, depth + 1);
      i += n;
    } else if (lc == 'c') {
      Render(fs.ShortDateFormat, t, value, fs, out, depth + 1);
      // The time is left out only when every time part is 0; each c is consumed alone, so "cc"
      // renders the whole twice.
      if (t.Hour || t.Minute || t.Second || t.MilliSecond) {
        out += ' ';
        Render(fs.LongTimeFormat, t, value, fs, out, depth + 1);
      }
      i += 1;
    } else if (c == '/') {
      out += fs.DateSeparator;
      i += 1;
    } else if (c == ':') {
      out += fs.TimeSeparator;
      i += 1;
    } else {
      out += c;
      i += 1;
    }
    // Blanks and separators between h and m keep m as the minute.
    if (hour) lastWasHour = true;
    else if (lc >= 'a' && lc <= 'z') lastWasHour = false;
  }
}

// Reads an unsigned number of at most `maxDigits` digits.
bool ReadNumber(std::string_view s, size_t& i, int& value, size_t maxDigits = 4) {
  size_t start = i;
  value = 0;
  // Stops at the first non-digit or after maxDigits digits, so "20240" with 4 reads 2024 and
  // leaves i at the 0; false when no digit was read.
  while (i < s.size() && i - start < maxDigits && s[i] >= '0' && s[i] <= '9')
    value = value * 10 + (s[i++] - '0');
  return i > start;
}

bool Expect(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// Only the space character counts as a blank.
void SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

bool ParseDate(std::string_view s, size_t& i, TDateTime& value, const TFormatSettings& fs) {
  int nums[3];
  size_t digitCount[3] = {0, 0, 0};
  int count = 0;
  for (; count < 3; ++count) {
    // Up to three numbers joined by the settings' date separator; a missing separator ends the
    // list, and fewer than two numbers fail. Text after them is left for the caller.
    if (count > 0 && !Expect(s, i, fs.DateSeparator)) break;
    size_t start = i;
    if (!ReadNumber(s, i, nums[count])) return false;
    digitCount[count] = i - start;
  }
  if (count < 2) return false;
  // Order of day, month and year in the short date pattern.
  std::string order;
  // Each of d, m and y counts at its first appearance in the short date pattern; without all three
  // the order falls back to month, day, year.
  for (char c : fs.ShortDateFormat) {
    char lc = Lower(c);
    if ((lc == 'd' || lc == 'm' || lc == 'y') && order.find(lc) == std::string::npos) order += lc;
  }
  if (order.size() != 3) order = "mdy";
  int year = 0, month = 0, day = 0;
  int today = DecodeDateTime(Now()).Year;
  // Two numbers are day and month in the pattern's order, and the year is the current one.
  if (count == 2) order.erase(order.find('y'), 1);
  size_t yearDigits = 4;
  for (int k = 0; k < count; ++k) {
    switch (order[k]) {
      case 'd': day = nums[k]; break;
      case 'm': month = nums[k]; break;
      default: year = nums[k]; yearDigits = digitCount[k]; break;
    }
  }
  if (count == 2) year = today;
  else if (yearDigits <= 2) {
    // Window of 50 years: the century that puts the year nearest to now.
    int century = today - today % 100;
    year += century;
    // In 2024 the century is 2000: "30" gives 2030; "80" gives 2080, above 2074, so 1980; "74"
    // stays 2074 and "75" becomes 1975. Years of three or four digits stay as written.
    if (year > today + 50) year -= 100;
    else if (year <= today - 50) year += 100;
  }
  // TryEncodeDate rejects a month or day out of range, such as 31 in a 30-day month.
  return TryEncodeDate(year, month, day, value);
}

bool ParseTime(std::string_view s, size_t& i, TDateTime& value, const TFormatSettings& fs) {
  int h = 0, n = 0, sec = 0, ms = 0;
  // Hour, then optional minute, second and fraction, each at most two digits (the fraction three);
  // a missing separator ends the time there.
  if (!ReadNumber(s, i, h, 2)) return false;
  if (Expect(s, i, fs.TimeSeparator)) {
    if (!ReadNumber(s, i, n, 2)) return false;
    if (Expect(s, i, fs.TimeSeparator)) {
      if (!ReadNumber(s, i, sec, 2)) return false;
      if (Expect(s, i, fs.DecimalSeparator) || Expect(s, i, '.')) {
        size_t start = i;
        if (!ReadNumber(s, i, ms, 3)) return false;
        // The fraction may follow the settings' decimal separator or '.', and is scaled to
        // milliseconds: ".5" gives 500, ".05" gives 50.
        for (size_t k = i - start; k < 3; ++k) ms *= 10;
      }
    }
  }
  SkipBlanks(s, i);
  std::string_view rest = s.substr(i);
  // The designator may be the settings' string or a literal AM/PM; AM forms are tried first, and
  // an empty settings string is skipped since it would match any text.
  for (bool pm : {false, true}) {
    const std::string& d = pm ? fs.TimePMString : fs.TimeAMString;
    for (std::string_view word : {std::string_view(d), std::string_view(pm ? "PM" : "AM")}) {
      if (!word.empty() && StartsText(word, rest)) {
        // With a designator the hour must be 1-12: 12 AM gives 0, 12 PM gives 12, 1 PM gives 13.
        if (h < 1 || h > 12) return false;
        h = h % 12 + (pm ? 12 : 0);
        i += word.size();
        return TryEncodeTime(h, n, sec, ms, value);
      }
    }
  }
  return TryEncodeTime(h, n, sec, ms, value);
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  return FormatDateTime(pattern, value, CurrentFormatSettings());
}

std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const TFormatSettings& settings) {
  std::string out;
  // The value is decoded once; Render still gets the raw value for the weekday.
  TDateTimeParts parts = DecodeDateTime(value);
  if (pattern.empty()) pattern = "c";
  Render(pattern, parts, value, settings, out, 0);
  return out;
}

std::string DateToStr(TDateTime value) { return FormatDateTime("ddddd", value); }
std::string TimeToStr(TDateTime value) { return FormatDateTime("tt", value); }
std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
  s = Trim(s);
  size_t i = 0;
  TDateTime d;
  // The whole trimmed text must be read, and value is written only on success.
  if (!ParseDate(s, i, d, settings) || i != s.size()) return false;
  value = d;
  return true;
}

bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
  s = Trim(s);
  size_t i = 0;
  TDateTime t;
  if (!ParseTime(s, i, t, settings) || i != s.size()) return false;
  value = t;
  return true;
}

bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
  s = Trim(s);
  size_t i = 0;
  TDateTime d, t;
  if (!ParseDate(s, i, d, settings)) return false;
  SkipBlanks(s, i);
  // The time is optional: a date alone leaves t at 0, midnight.
  if (i < s.size() && !ParseTime(s, i, t, settings)) return false;
  if (i != s.size()) return false;
  // Combined with the same sign convention as EncodeDateTime.
  value = d >= 0 ? d + t : d - t;
  return true;
}

TDateTime StrToDate(std::string_view s) {
  TDateTime v;
  if (!TryStrToDate(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid date");
  return v;
}

TDateTime StrToTime(std::string_view s) {
  TDateTime v;
  if (!TryStrToTime(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid time");
  return v;
}

TDateTime StrToDateTime(std::string_view s) {
  TDateTime v;
  if (!TryStrToDateTime(s, v))
    throw EConvertError("'" + std::string(s) + "' is not a valid date and time");
  return v;
}

std::string DateToISO8601(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  std::string y = std::to_string(p.Year);
  std::string ms = std::to_string(p.MilliSecond);
  // Pads the year to four digits and milliseconds to three; the Z is written without converting
  // the value.
  return std::string(y.size() < 4 ? 4 - y.size() : 0, '0') + y + "-" + Two(p.Month) + "-" +
         Two(p.Day) + "T" + Two(p.Hour) + ":" + Two(p.Minute) + ":" + Two(p.Second) + "." +
         std::string(3 - ms.size(), '0') + ms + "Z";
}

bool TryISO8601ToDate(std::string_view s, TDateTime& value) {
  s = Trim(s);
  size_t i = 0;
  int y, m, d, h = 0, n = 0, sec = 0;
  double frac = 0;
  size_t start = i;
  // Every field has a fixed width, four digits for the year and two for the rest, so "2024-1-05"
  // fails.
  if (!ReadNumber(s, i, y, 4) || i - start != 4 || !Expect(s, i, '-')) return false;
  start = i;
  if (!ReadNumber(s, i, m, 2) || i - start != 2 || !Expect(s, i, '-')) return false;
  start = i;
  if (!ReadNumber(s, i, d, 2) || i - start != 2) return false;
  TDateTime date;
  if (!TryEncodeDate(y, m, d, date)) return false;
  int offsetMinutes = 0;
  // A time, and after it Z or an offset, may follow 'T', 't' or a blank; a date alone is midnight
  // with no offset.
  if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ')) {
    ++i;
    start = i;
    if (!ReadNumber(s, i, h, 2) || i - start != 2 || !Expect(s, i, ':')) return false;
    start = i;
    if (!ReadNumber(s, i, n, 2) || i - start != 2) return false;
    if (Expect(s, i, ':')) {
      start = i;
      if (!ReadNumber(s, i, sec, 2) || i - start != 2) return false;
      // Any number of fraction digits after '.' or ',', at least one, summed as a fraction of a
      // second.
      if (Expect(s, i, '.') || Expect(s, i, ',')) {
        double scale = 0.1;
        size_t fracStart = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          frac += (s[i++] - '0') * scale;
          scale /= 10;
        }
        if (i == fracStart) return false;
      }
    }
    if (h > 23 || n > 59 || sec > 59) return false;
    // Z leaves the time unshifted.
    if (Expect(s, i, 'Z') || Expect(s, i, 'z')) {
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      int sign = s[i++] == '-' ? -1 : 1;
      int oh, om = 0;
      start = i;
      // Two hour digits, an optional colon and optional minutes: "+05", "+0530" and "+05:30" all
      // read; remaining text that is not two digits fails.
      if (!ReadNumber(s, i, oh, 2) || i - start != 2) return false;
      Expect(s, i, ':');
      start = i;
      if (i < s.size() && (!ReadNumber(s, i, om, 2) || i - start != 2)) return false;
      offsetMinutes = sign * (oh * 60 + om);
    }
  }
  if (i != s.size()) return false;
  // The offset is subtracted in whole milliseconds, so a shift across midnight moves the date:
  // "2024-01-01T00:30+01:00" gives 2023-12-31 23:30. The fraction rounds to the nearest
  // millisecond.
  std::int64_t ms = DateTimeToMSecs(date) + ((h * 60LL + n - offsetMinutes) * 60 + sec) * 1000 +
                    std::llround(frac * 1000);
  value = MSecsToDateTime(ms);
  return true;
}

TDateTime ISO8601ToDate(std::string_view s) {
  TDateTime v;
  if (!TryISO8601ToDate(s, v))
    throw EConvertError("'" + std::string(s) + "' is not a valid ISO 8601 value");
  return v;
}

}  // namespace rtl
