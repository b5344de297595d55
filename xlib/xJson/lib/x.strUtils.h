#pragma once

// Operations on delimited paths such as root.Font.Size.

#include <memory>
#include <string>

#include "rtl/Object.h"
#include "rtl/StringList.h"

namespace rtl {
class TClassLog;
}

namespace wisp {

class txStr : public rtl::TObject {
  RTL_CLASS(txStr, rtl::TObject)

 public:
  // The entries of `s`, separated by `delim` and by any character up to the
  // blank; a field in double quotes is one entry without its quotes.
  static std::unique_ptr<rtl::TStringList> sep(const std::string& s, char delim);
  // Deletes the entry at aIndex (-1: the last) and joins the rest with the
  // list's delimiter (quoting entries that hold it, a blank or a quote).
  static std::string chop(rtl::TStringList& sl, int aIndex);
  static std::string chop(const std::string& s, char delim, int aIndex);
  // Every ancestor path of every entry, nearest first: {root.A.B.C} gives
  // root.A.B, root.A, root. An entry without the delimiter adds nothing.
  static std::unique_ptr<rtl::TStringList> Spider(const rtl::TStringList& sl);
  // The class logger of txStr.
  static rtl::TClassLog* wisp();
};

}  // namespace wisp
