/*
 * Checks the date-time value of the rtl library, a count of days since 1899-12-30 with the time of
 * day as the fraction. It covers encoding and decoding of known days and of time parts, refusal of
 * invalid parts, the clock functions, the distinct wrapper types over double, pattern formatting
 * with default and custom settings, parsing back, and ISO 8601 text. Every test except the clock
 * one works on fixed values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rtl/DateTime.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exception.h"

using namespace rtl;

TEST(DateTime, EpochAndKnownDays) {
  struct Case {
    int y, m, d;
    double days;
  } cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2},  {1899, 12, 29, -1},
      {1970, 1, 1, 25569}, {2000, 2, 29, 36585}, {2024, 3, 1, 45352}, {1, 1, 1, -693593},
      {9999, 12, 31, 2958465},
  };
  // Each case is checked both ways. For example 2000-02-29 must encode to 36585, and 36585 must
  // decode to 20000229 in the combined y*10000+m*100+d comparison.
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<double>(EncodeDate(c.y, c.m, c.d)), c.days) << c.y << "-" << c.m;
    int y, m, d;
    DecodeDate(c.days, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.days;
  }
}

TEST(DateTime, TimePartsAndMilliseconds) {
  TDateTime dt = EncodeDateTime(2024, 5, 17, 13, 45, 30, 123);
  TDateTimeParts p = DecodeDateTime(dt);
  EXPECT_EQ(p.Year, 2024);
  EXPECT_EQ(p.Month, 5);
  EXPECT_EQ(p.Day, 17);
  EXPECT_EQ(p.Hour, 13);
  EXPECT_EQ(p.Minute, 45);
  EXPECT_EQ(p.Second, 30);
  EXPECT_EQ(p.MilliSecond, 123);
  // A quarter of a day is six hours.
  EXPECT_DOUBLE_EQ(static_cast<double>(EncodeTime(6, 0, 0, 0)), 0.25);
  // A value a hair below midnight rounds to the next day, not to 24:00.
  p = DecodeDateTime(1.0 - 1e-10);
  EXPECT_EQ(p.Day, 31);
  EXPECT_EQ(p.Hour, 0);
  // Before the epoch the fraction is still the time of day.
  p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 6);
  EXPECT_DOUBLE_EQ(static_cast<double>(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)), -1.25);
  // The later time comes first here and last on the next line; both spans come out positive.
  EXPECT_EQ(MilliSecondsBetween(EncodeTime(0, 0, 1, 532), EncodeTime(0, 0, 0, 0)), 1532);
  // 61.999 seconds count as 61, because partial seconds are cut off.
  EXPECT_EQ(SecondsBetween(EncodeTime(0, 0, 0, 0), EncodeTime(0, 1, 1, 999)), 61);
  // Friday is 6, so the week is counted from Sunday as 1.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 5, 17)), 6);  // a Friday
  // One day after the Unix epoch is 86400 seconds; UnixToDateTime(0) lands on day 25569, matching
  // the table above.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 2)), 86400);
  EXPECT_DOUBLE_EQ(static_cast<double>(UnixToDateTime(0)), 25569);
}

TEST(DateTime, InvalidPartsAreRefused) {
  TDateTime dt;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, dt));
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1, dt));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, dt));
  // Year 0 is refused, while year 1 encodes in the table above.
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
}

TEST(DateTime, NowIsLocalDateAndTime) {
  double today = Date();
  double now = Now();
  EXPECT_GT(now, 45000.0);  // after 2023
  EXPECT_TRUE(std::trunc(now) == today || std::trunc(now) == today + 1);  // midnight may pass
  // Two calls in a row never see the clock go back.
  EXPECT_LE(now, static_cast<double>(Now()));
  int ms = MilliSecondOf(now);
  EXPECT_TRUE(ms >= 0 && ms < 1000);
}

TEST(DateTime, DistinctTypesOverDouble) {
  static_assert(!std::is_same_v<TDateTime, double>);
  static_assert(!std::is_same_v<TDate, TDateTime> && !std::is_same_v<TTime, TDateTime>);
  static_assert(sizeof(TDateTime) == sizeof(double) && sizeof(TDate) == sizeof(double));
  TDate d = EncodeDate(2024, 1, 1);
  // A TDate converts to a TDateTime without a cast.
  TDateTime dt = d;
  TTime t = 0.5;
  EXPECT_DOUBLE_EQ(dt + t, static_cast<double>(d) + 0.5);
}

TEST(DateTimeFormat, PatternLetters) {
  TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
      {"d/m/yy", "5/3/24"},
      {"ddd dddd mmm mmmm", "Tue Tuesday Mar March"},
      {"h:mm", "14:07"},
      {"hh:mm am/pm", "02:07 pm"},
      {"h:nn a/p", "2:07 p"},
      {"ddddd tt", "3/5/2024 2:07:09 PM"},
      {"c", "3/5/2024 2:07:09 PM"},
      {"'at' h \"o'clock\"", "at 14 o'clock"},
      {"z", "45"},
  };
  // mm right after an hour reads as minutes and elsewhere as month. am/pm, a/p and AMPM switch to
  // a 12-hour clock keeping their letter case, so 14 shows as 2 and 0 as 12. Quoted text in either
  // quote is copied as it is. z gives milliseconds unpadded, zzz pads them to three digits.
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, dt), c.text) << c.pattern;
  // The log text of a date-time: short date, long time and milliseconds.
  EXPECT_EQ(FormatDateTime("M/d/yyyy h:nn:ss AMPM.zzz", EncodeDateTime(2024, 1, 2, 0, 4, 5, 6)),
            "1/2/2024 12:04:05 AM.006");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 1, 2)), "1/2/2024");

  TFormatSettings de;
  de.DateSeparator = '.';
  de.ShortDateFormat = "dd/mm/yyyy";
  // The date separator of the settings replaces each / of its short date format, so dd/mm/yyyy
  // writes 05.03.2024.
  EXPECT_EQ(FormatDateTime("ddddd", dt, de), "05.03.2024");

  // Far outside the calendar there is no month to name.
  EXPECT_EQ(FormatDateTime("mmmm|mmm", TDateTime(-1.0e9)), "|");
}

TEST(DateTimeFormat, ReadsBackWhatItWrites) {
  TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  // The default text has no milliseconds, so a value with none reads back exactly.
  EXPECT_DOUBLE_EQ(static_cast<double>(StrToDateTime(DateTimeToStr(dt))), static_cast<double>(dt));
  EXPECT_DOUBLE_EQ(static_cast<double>(StrToDate("12/31/1999")),
                   static_cast<double>(EncodeDate(1999, 12, 31)));
  EXPECT_DOUBLE_EQ(static_cast<double>(StrToTime("12:30 AM")),
                   static_cast<double>(EncodeTime(0, 30, 0, 0)));
  // The default short date puts the month first, so 31 is refused as a month.
  EXPECT_THROW(StrToDate("31/12/1999"), EConvertError);
  EXPECT_THROW(StrToTime("25:00"), EConvertError);
  EXPECT_THROW(StrToDateTime("1/2/2024 x"), EConvertError);
}

TEST(DateTimeFormat, ISO8601) {
  TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  EXPECT_EQ(DateToISO8601(dt), "2024-03-05T14:07:09.045Z");
  EXPECT_DOUBLE_EQ(static_cast<double>(ISO8601ToDate(DateToISO8601(dt))), static_cast<double>(dt));
  EXPECT_DOUBLE_EQ(static_cast<double>(ISO8601ToDate("2024-03-05")),
                   static_cast<double>(EncodeDate(2024, 3, 5)));
  // The +02:00 offset is taken off, so 16:07 local reads as 14:07 UTC.
  EXPECT_DOUBLE_EQ(static_cast<double>(ISO8601ToDate("2024-03-05T16:07:09+02:00")),
                   static_cast<double>(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)));
  // Refused: empty text, unpadded month and day, a day past the month's end, hour 25, a non-digit
  // time, and a fraction point with no digits after it.
  for (const char* bad : {"", "2024-3-5", "2024-02-30", "2024-03-05T25:00", "2024-03-05Tx",
                          "2024-03-05T10:00:00.Z"}) {
    TDateTime v;
    EXPECT_FALSE(TryISO8601ToDate(bad, v)) << bad;
  }
}
