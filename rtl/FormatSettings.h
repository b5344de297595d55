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

// The process-wide settings every formatting call uses unless given others.
// Plain data, like the rest of the process state: whoever changes it (for
// example to force "." while persisting) restores it afterwards.
extern TFormatSettings FormatSettings;

// Sets the process-wide decimal separator for the lifetime of the scope.
class TDecimalSeparatorScope {
 public:
  explicit TDecimalSeparatorScope(char separator)
      : saved_(FormatSettings.DecimalSeparator) {
    FormatSettings.DecimalSeparator = separator;
  }
  ~TDecimalSeparatorScope() { FormatSettings.DecimalSeparator = saved_; }
  TDecimalSeparatorScope(const TDecimalSeparatorScope&) = delete;
  TDecimalSeparatorScope& operator=(const TDecimalSeparatorScope&) = delete;

 private:
  char saved_;
};

// Sets both process-wide number separators for the lifetime of the scope
// and restores them afterwards, also when the scope is left by an exception.
class TNumberSeparatorsScope {
 public:
  TNumberSeparatorsScope(char decimalSeparator, char thousandSeparator)
      : decimal_(FormatSettings.DecimalSeparator), thousand_(FormatSettings.ThousandSeparator) {
    FormatSettings.DecimalSeparator = decimalSeparator;
    FormatSettings.ThousandSeparator = thousandSeparator;
  }
  ~TNumberSeparatorsScope() {
    FormatSettings.DecimalSeparator = decimal_;
    FormatSettings.ThousandSeparator = thousand_;
  }
  TNumberSeparatorsScope(const TNumberSeparatorsScope&) = delete;
  TNumberSeparatorsScope& operator=(const TNumberSeparatorsScope&) = delete;

 private:
  char decimal_, thousand_;
};

}  // namespace rtl
