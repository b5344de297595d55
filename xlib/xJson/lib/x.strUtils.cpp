/*
 * Splits, shortens and expands delimited paths with rtl::TStringList. sep splits a path into
 * entries, chop drops one entry and rejoins the rest, and Spider chops repeatedly to collect
 * ancestors.
 */
#include "xlib/xJson/lib/x.strUtils.h"

#include "rtl/LogServices.h"

namespace wisp {

std::unique_ptr<rtl::TStringList> txStr::sep(const std::string& s, char delim) {
  auto sl = std::make_unique<rtl::TStringList>();
  sl->SetDelimiter(delim);
  sl->SetStrictDelimiter(false);
  sl->SetDelimitedText(s);
  return sl;
}

std::string txStr::chop(rtl::TStringList& sl, int aIndex) {
  if (sl.Count() > 0) sl.Delete(aIndex == -1 ? sl.Count() - 1 : aIndex);
  return sl.DelimitedText();
}

std::string txStr::chop(const std::string& s, char delim, int aIndex) {
  return chop(*sep(s, delim), aIndex);
}

std::unique_ptr<rtl::TStringList> txStr::Spider(const rtl::TStringList& sl) {
  auto out = std::make_unique<rtl::TStringList>();
  const char delim = sl.Delimiter();
  for (int i = 0; i < sl.Count(); ++i) {
    std::string t = sl.Strings(i);
    while (t.find(delim) != std::string::npos) {
      // For "root.A.B" this adds "root.A" and then "root". The loop stops because "root" holds no
      // delimiter.
      t = chop(t, delim, -1);
      out->Add(t);
    }
  }
  return out;
}

rtl::TClassLog* txStr::wisp() { return rtl::NamedLog("txStr"); }

RTL_DESCRIBE(txStr, "x.strUtils") {}

}  // namespace wisp
