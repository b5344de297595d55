#pragma once

#include <string>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"

namespace rtl {

// Date-time pattern formatting; letters are case-insensitive:
//   d dd ddd dddd    day, two-digit day, short and long day name
//   ddddd dddddd     short and long date pattern of the settings
//   m mm mmm mmmm    month, two-digit month, short and long month name;
//                    m/mm right after h/hh is the minute
//   yy yyyy          two- and four-digit year
//   h hh n nn s ss   hour, minute, second (one or two digits)
//   z zzz            milliseconds (as is, three digits)
//   t tt             short and long time pattern of the settings
//   c                short date, and the long time unless it is midnight
//   am/pm a/p ampm   12-hour clock with the designator (ampm: the settings')
//   / :              the settings' date and time separators
//   "..." '...'      literal text
std::string FormatDateTime(std::string_view pattern, TDateTime value);
std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const TFormatSettings& settings);

std::string DateToStr(TDateTime value);      // short date pattern
std::string TimeToStr(TDateTime value);      // long time pattern
std::string DateTimeToStr(TDateTime value);  // "c"

// Reading texts written with the settings' separators: a date as three
// numbers in the order of the short date pattern (two-digit years fall in
// the window of 50 years around now; two numbers mean this year); a time as
// h[:n[:s[.z]]] with an optional AM/PM designator; a date-time as a date,
// then optionally blanks and a time. The plain forms raise EConvertError.
bool TryStrToDate(std::string_view s, TDateTime& value,
                  const TFormatSettings& settings = CurrentFormatSettings());
bool TryStrToTime(std::string_view s, TDateTime& value,
                  const TFormatSettings& settings = CurrentFormatSettings());
bool TryStrToDateTime(std::string_view s, TDateTime& value,
                      const TFormatSettings& settings = CurrentFormatSettings());
TDateTime StrToDate(std::string_view s);
TDateTime StrToTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s);

// ISO 8601 text "yyyy-mm-ddThh:nn:ss.zzzZ" of the value as it is (no zone
// conversion: the value is taken as the time to show).
std::string DateToISO8601(TDateTime value);
// Reads "yyyy-mm-dd" optionally followed by "T" or a blank and
// "hh:nn[:ss[.fraction]]", then optionally "Z" or an offset "+hh:mm"/"-hh:mm",
// which is subtracted; "Z" leaves the value as written. The plain form raises
// EConvertError.
bool TryISO8601ToDate(std::string_view s, TDateTime& value);
TDateTime ISO8601ToDate(std::string_view s);

}  // namespace rtl
