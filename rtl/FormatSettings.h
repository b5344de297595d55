#pragma once

#include <array>
#include <string>

namespace rtl {

// Number and date formatting conventions. Independent of the C/C++ locale:
// nothing here reads or changes it.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string ShortTimeFormat = "h:nn AMPM";
  std::string LongTimeFormat = "h:nn:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  // Sunday first.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

  // The en-US conventions with "." as decimal separator.
  static TFormatSettings Invariant() { return {}; }
};

// The process-wide settings: the user's conventions. Change them only while
// no other thread formats; code that needs other separators for a while uses
// TNumberSeparatorScope, which touches no other thread.
extern TFormatSettings FormatSettings;

// The settings a formatting or parsing call given none uses on the calling
// thread: the process-wide ones, with the separators of the innermost
// TNumberSeparatorScope active on this thread.
const TFormatSettings& CurrentFormatSettings();

// Pins the decimal and thousands separators for the calling thread, for the
// lifetime of the scope (the persistence engine pins "." for each call).
// Other threads keep formatting with the process-wide settings; when the
// scope ends this thread does too. Scopes nest.
class TNumberSeparatorScope {
 public:
  explicit TNumberSeparatorScope(char decimalSeparator, char thousandSeparator = ',');
  ~TNumberSeparatorScope();
  TNumberSeparatorScope(const TNumberSeparatorScope&) = delete;
  TNumberSeparatorScope& operator=(const TNumberSeparatorScope&) = delete;

 private:
  bool outerActive_;
  char outerDecimal_;
  char outerThousand_;
};

// The former name, kept for callers written against it.
using TDecimalSeparatorScope = TNumberSeparatorScope;

}  // namespace rtl
