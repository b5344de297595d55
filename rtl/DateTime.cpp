/*
 * Converts between calendar fields, TDateTime day counts and exact millisecond counts from
 * 0001-01-01. Encoding goes through DaysFromCivil and divides the time of day by the milliseconds
 * per day. Decoding, differences, increments and Unix conversions first turn the double into whole
 * milliseconds with DateTimeToMSecs, work in integers, then return through MSecsToDateTime. Before
 * 1899-12-30 values are negative and the time of day counts away from zero, so the whole part is
 * the date and the absolute fraction the time. Now keeps a per-thread cache of the last
 * millisecond and the last local breakdown.
 */
#include "rtl/DateTime.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "rtl/Exception.h"

namespace rtl {
namespace {

// 1899-12-30 counted from 0001-01-01 as day 0.
constexpr std::int64_t kEpoch = DateDelta - 1;

// Days before each month, indexed [leap][month] with month 1..12; column 0 is padding so a month
// number indexes directly, e.g. [1][3] = 60 days before March in a leap year.
constexpr int kDaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Days since 0001-01-01 for a valid date.
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Whole days of the years before y plus their leap days; 0001-01-01 gives 0 + 0 + 1 - 1 = 0.
  std::int64_t py = y - 1;
  return py * 365 + py / 4 - py / 100 + py / 400 + kDaysBeforeMonth[IsLeapYear(y)][m] + d - 1;
}

// Inverse of DaysFromCivil for days >= 0 only; a negative count would split wrongly under
// truncating division, so callers check the sign first.
void CivilFromDays(std::int64_t days, int& y, int& m, int& d) {
  // 400-year cycles of 146097 days, then centuries, 4-year cycles, years.
  std::int64_t n = days;
  std::int64_t y400 = n / 146097;
  n %= 146097;
  std::int64_t y100 = n / 36524;
  // The last day of a 400-year cycle (n = 146096) would read as a fifth century; capping at 3
  // makes it 31 December of the leap fourth century.
  if (y100 == 4) y100 = 3;
  n -= y100 * 36524;
  std::int64_t y4 = n / 1461;
  n %= 1461;
  std::int64_t y1 = n / 365;
  // Likewise the last day of a 4-year cycle is 31 December of its leap fourth year, not a fifth
  // year.
  if (y1 == 4) y1 = 3;
  n -= y1 * 365;
  y = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  const int* table = kDaysBeforeMonth[IsLeapYear(y)];
  m = 12;
  while (m > 1 && table[m] > n) --m;
  d = static_cast<int>(n - table[m] + 1);
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInAMonth(year, month))
    return false;
  // Shifts the day number so that 1899-12-30 is 0.
  result = static_cast<double>(DaysFromCivil(year, month, day) - kEpoch);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    return false;
  // E.g. 12:00:00.000 is 43,200,000 ms, 0.5 of a day.
  std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
  result = static_cast<double>(ms) / MSecsPerDay;
  return true;
}

TDate EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

TTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, msec, r))
    throw EConvertError("Invalid argument to time encode");
  return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec) {
  // Either encoder throws before combining; 1899-12-29 12:00 becomes -1 - 0.5 = -1.5.
  double d = EncodeDate(year, month, day);
  double t = EncodeTime(hour, minute, second, msec);
  // Before the epoch the time of day counts away from zero.
  return d >= 0 ? d + t : d - t;
}

std::int64_t DateTimeToMSecs(TDateTime value) {
  double v = value;
  double whole = std::trunc(v);
  // The time of day is the absolute fraction rounded to the nearest millisecond; -1.5 gives whole
  // -1 and 43,200,000 ms, which on day kEpoch - 1 is 1899-12-29 12:00.
  auto time = static_cast<std::int64_t>(std::llround(std::fabs(v - whole) * MSecsPerDay));
  return (static_cast<std::int64_t>(whole) + kEpoch) * MSecsPerDay + time;
}

TDateTime MSecsToDateTime(std::int64_t msecs) {
  // Floors instead of truncating, so a negative count keeps its time of day in 0 .. MSecsPerDay -
  // 1 and steps back a day.
  std::int64_t days = msecs / MSecsPerDay;
  std::int64_t time = msecs % MSecsPerDay;
  if (time < 0) {
    time += MSecsPerDay;
    --days;
  }
  double d = static_cast<double>(days - kEpoch);
  double t = static_cast<double>(time) / MSecsPerDay;
  return d >= 0 ? d + t : d - t;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  std::int64_t ms = DateTimeToMSecs(value);
  std::int64_t days = ms / MSecsPerDay;
  std::int64_t time = ms % MSecsPerDay;
  if (time < 0) {
    time += MSecsPerDay;
    --days;
  }
  // Before 0001-01-01 there is no calendar date: Year, Month and Day stay 0.
  if (days >= 0) CivilFromDays(days, p.Year, p.Month, p.Day);
  p.MilliSecond = static_cast<int>(time % 1000);
  time /= 1000;
  p.Second = static_cast<int>(time % 60);
  time /= 60;
  p.Minute = static_cast<int>(time % 60);
  p.Hour = static_cast<int>(time / 60);
  return p;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  TDateTimeParts p = DecodeDateTime(value);
  year = p.Year;
  month = p.Month;
  day = p.Day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  TDateTimeParts p = DecodeDateTime(value);
  hour = p.Hour;
  minute = p.Minute;
  second = p.Second;
  msec = p.MilliSecond;
}

int DayOfWeek(TDateTime value) {
  // Truncating division gives the day from 0001-01-01; adding 7 keeps a negative remainder
  // positive. Day 0 gives (0 + 8) % 7 + 1 = 2, Monday.
  std::int64_t days = DateTimeToMSecs(value) / MSecsPerDay;
  // 0001-01-01 was a Monday.
  return static_cast<int>(((days % 7) + 7 + 1) % 7) + 1;
}

int MilliSecondOf(TDateTime value) { return DecodeDateTime(value).MilliSecond; }

std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
  // Both sides are rounded to whole milliseconds before subtracting.
  std::int64_t d = DateTimeToMSecs(a) - DateTimeToMSecs(b);
  return d < 0 ? -d : d;
}
std::int64_t SecondsBetween(TDateTime a, TDateTime b) { return MilliSecondsBetween(a, b) / 1000; }
std::int64_t MinutesBetween(TDateTime a, TDateTime b) {
  return MilliSecondsBetween(a, b) / 60000;
}

TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs) {
  return MSecsToDateTime(DateTimeToMSecs(value) + msecs);
}

std::int64_t DateTimeToUnix(TDateTime value) {
  // kEpoch + UnixDateDelta is 1970-01-01 as a day number from 0001-01-01.
  std::int64_t ms = DateTimeToMSecs(value) - (kEpoch + UnixDateDelta) * MSecsPerDay;
  // Rounds towards minus infinity: -1 ms gives -((1 + 999) / 1000) = -1, the second it falls in.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

TDateTime UnixToDateTime(std::int64_t seconds) {
  return MSecsToDateTime(seconds * 1000 + (kEpoch + UnixDateDelta) * MSecsPerDay);
}

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  // Per thread, the value of the current millisecond and the local calendar
  // fields of the current second: hot loggers ask many times a millisecond,
  // and the time zone conversion takes a process-wide lock.
  thread_local std::int64_t cachedMs = INT64_MIN;
  thread_local double cachedValue = 0;
  thread_local std::time_t cachedSecs = -1;
  thread_local std::tm local{};
  // INT64_MIN starts each thread's cache empty, so its first call computes.
  if (ms == cachedMs) return cachedValue;
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  // localtime_r runs only when the second changes; other milliseconds of that second reuse its
  // fields.
  if (secs != cachedSecs) {
    localtime_r(&secs, &local);
    cachedSecs = secs;
  }
  // A leap second (tm_sec 60) is held at 59, since EncodeTime throws for seconds above 59.
  cachedValue = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour, local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59,
                               static_cast<int>(ms % 1000));
  cachedMs = ms;
  return cachedValue;
}

// Truncation keeps the whole day, which for current positive values is midnight.
TDate Date() { return std::trunc(static_cast<double>(Now())); }

TTime Time() {
  double n = Now();
  return n - std::trunc(n);
}

}  // namespace rtl
