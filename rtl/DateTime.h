#pragma once

#include <cstdint>

namespace rtl {

// A date and time of day as days since 1899-12-30 00:00 (local time); the
// fraction is the time of day. Its own type, so that type descriptions can
// tell it from a plain double, and converts to and from double freely.
class TDateTime {
 public:
  constexpr TDateTime() noexcept = default;
  constexpr TDateTime(double days) noexcept : days_(days) {}  // NOLINT: implicit by design
  constexpr operator double() const noexcept { return days_; }

 private:
  double days_ = 0;
};

// A date only (the fraction is meant to be 0).
class TDate : public TDateTime {
 public:
  using TDateTime::TDateTime;
  constexpr TDate(TDateTime v) noexcept : TDateTime(v) {}  // NOLINT: implicit by design
};

// A time of day only (the whole part is meant to be 0).
class TTime : public TDateTime {
 public:
  using TDateTime::TDateTime;
  constexpr TTime(TDateTime v) noexcept : TDateTime(v) {}  // NOLINT: implicit by design
};

inline constexpr std::int64_t MSecsPerDay = 86'400'000;
inline constexpr int SecsPerDay = 86'400;
// 1899-12-30 as a day number counting 0001-01-01 as day 1.
inline constexpr int DateDelta = 693'594;
// Days from 1899-12-30 to 1970-01-01.
inline constexpr int UnixDateDelta = 25'569;

// Broken-down parts of a date-time.
struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// Current local date and time, with milliseconds.
TDateTime Now();
// Today's date at midnight.
TDate Date();
// The current time of day.
TTime Time();

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

// Encoding raises EConvertError for out-of-range parts; the Try forms return false.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDate EncodeDate(int year, int month, int day);
TTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec);

// Decoding rounds to the nearest millisecond; the date is the whole part
// (truncated towards zero) and the time the absolute fraction.
TDateTimeParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
int MilliSecondOf(TDateTime value);

// Whole units between two date-times, truncated towards zero, never negative.
std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
std::int64_t SecondsBetween(TDateTime a, TDateTime b);
std::int64_t MinutesBetween(TDateTime a, TDateTime b);

TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs);

// Milliseconds since 0001-01-01 00:00, the exact form all arithmetic goes through.
std::int64_t DateTimeToMSecs(TDateTime value);
TDateTime MSecsToDateTime(std::int64_t msecs);

// Seconds since 1970-01-01 taken as local wall-clock time (no zone shift).
std::int64_t DateTimeToUnix(TDateTime value);
TDateTime UnixToDateTime(std::int64_t seconds);

}  // namespace rtl
