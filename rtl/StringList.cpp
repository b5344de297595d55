/*
 * Implements the shared string-list operations once, on top of the abstract storage calls (Count,
 * Get, Put, InsertObject, Delete, Clear), and a vector-backed list that supplies that storage.
 * Delimited and comma text share one joiner and the SplitDelimited reader, and line text splits at
 * LF, CR LF or CR. While sorted, TStringList keeps its vector in CompareStrings order and searches
 * it by binary search. It frees an attached object through the object's own free function, and
 * only while it owns objects.
 */
#include "rtl/StringList.h"

#include <algorithm>

#include "rtl/Text.h"

namespace rtl {
namespace {

// Codes 1 to 32 count as blanks. NUL and bytes above 127 do not, whether char is signed or not.
bool IsBlankOrControl(char c) { return c >= 1 && static_cast<unsigned char>(c) <= ' '; }

// The quoting of one entry for delimited text.
std::string QuoteIfNeeded(const std::string& s, char delimiter, char quote, bool strict) {
  bool needs = s.find(quote) != std::string::npos || s.find(delimiter) != std::string::npos;
  // Strict text quotes only for the quote or delimiter. Otherwise a blank or control character
  // also forces quotes, because the non-strict reader would split the entry there.
  if (!needs && !strict) needs = std::any_of(s.begin(), s.end(), IsBlankOrControl);
  return needs ? QuotedStr(s, quote) : s;
}

std::string JoinDelimited(const TStrings& list, char delimiter, char quote, bool strict) {
  int n = list.Count();
  // Joined normally, a single empty entry gives empty text, which reads back as no entries. Two
  // quote characters read back as one empty entry.
  if (n == 1 && list.Get(0).empty()) return std::string(2, quote);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += delimiter;
    out += QuoteIfNeeded(list.Get(i), delimiter, quote, strict);
  }
  return out;
}

}  // namespace

// ---- TStrings ---------------------------------------------------------------

int TStrings::AddObject(const std::string& s, TObjectRef obj) {
  // Inserting at Count() appends, and the index is taken before the insert, so it names the new
  // entry.
  int index = Count();
  InsertObject(index, s, obj);
  return index;
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
  return CompareText(a, b);
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* obj) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (GetObject(i) == obj) return i;
  return -1;
}

void TStrings::AddStrings(const TStrings& other) {
  // In a sorted list each insert shifts entries, so adding from itself by index would revisit or
  // skip some. Working from a snapshot of the strings avoids that, but the copies carry no
  // objects.
  if (&other == this) {
    for (const auto& s : other.ToVector()) Add(s);
    return;
  }
  for (int i = 0, n = other.Count(); i < n; ++i)
    AddObject(other.Get(i), TObjectRef(other.GetObject(i), nullptr));
}

void TStrings::AddStrings(const std::vector<std::string>& lines) {
  for (const auto& s : lines) Add(s);
}

RTL_DESCRIBE(TStrings, "System.Classes") {
  c.Public()
      .Property("Count", &TStrings::Count)
      .Property("Text", &TStrings::Text, +[](TStrings& s, const std::string& v) { s.SetText(v); })
      .Property("CommaText", &TStrings::CommaText,
                +[](TStrings& s, const std::string& v) { s.SetCommaText(v); })
      .Property("DelimitedText", &TStrings::DelimitedText,
                +[](TStrings& s, const std::string& v) { s.SetDelimitedText(v); });
}

RTL_DESCRIBE(TStringList, "System.Classes") {
  c.Public()
      .Property("Sorted", &TStringList::Sorted, &TStringList::SetSorted)
      .Property("CaseSensitive", &TStringList::CaseSensitive, &TStringList::SetCaseSensitive)
      .Property("Duplicates", &TStringList::Duplicates, &TStringList::SetDuplicates)
      .Property("OwnsObjects", &TStringList::OwnsObjects, &TStringList::SetOwnsObjects);
}

void TStrings::Assign(const TPersistent* source) {
  if (auto strings = dynamic_cast<const TStrings*>(source)) Assign(*strings);
  else TPersistent::Assign(source);
}

void TStrings::Assign(const TStrings& other) {
  // Without this early return, Clear would empty the source before it is copied.
  if (&other == this) return;
  Clear();
  AddStrings(other);
}

bool TStrings::Equals(const TStrings& other) const {
  // Compares strings byte for byte, whatever CompareStrings or the case setting says. Attached
  // objects are not compared.
  if (Count() != other.Count()) return false;
  for (int i = 0, n = Count(); i < n; ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

std::vector<std::string> TStrings::ToVector() const {
  std::vector<std::string> v;
  v.reserve(Count());
  for (int i = 0, n = Count(); i < n; ++i) v.push_back(Get(i));
  return v;
}

std::string TStrings::Names(int index) const {
  const std::string& s = Get(index);
  // Only the first separator splits: for "a=b=c" the name is "a" and the value is "b=c".
  auto pos = s.find(nameValueSeparator_);
  return pos == std::string::npos ? std::string() : s.substr(0, pos);
}

std::string TStrings::ValueFromIndex(int index) const {
  const std::string& s = Get(index);
  auto pos = s.find(nameValueSeparator_);
  return pos == std::string::npos ? std::string() : s.substr(pos + 1);
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0, n = Count(); i < n; ++i) {
    const std::string& s = Get(i);
    auto pos = s.find(nameValueSeparator_);
    // Names match through CompareStrings, so case is ignored unless a case-sensitive TStringList
    // says otherwise. A line without a separator never matches.
    if (pos != std::string::npos && CompareStrings(std::string_view(s).substr(0, pos), name) == 0)
      return i;
  }
  return -1;
}

std::string TStrings::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValues(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  // An empty value removes the first line with that name and adds nothing. If there is no such
  // line, nothing changes.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + nameValueSeparator_ + std::string(value);
  // In a sorted TStringList, Put throws, while Add inserts a new name in order.
  if (i >= 0) Put(i, line);
  else Add(line);
}

std::string TStrings::DelimitedText() const {
  return JoinDelimited(*this, delimiter_, quoteChar_, strictDelimiter_);
}

void SplitDelimited(std::string_view text, char delimiter, char quote, bool strict,
                    const std::function<bool(std::string&&)>& entry) {
  // Example with ',' and non-strict: the text a, "b""c" , gives the entries a, b"c and a trailing
  // empty one.
  size_t i = 0;
  auto skipBlanks = [&] {
    if (!strict)
      while (i < text.size() && IsBlankOrControl(text[i])) ++i;
  };
  skipBlanks();
  while (i < text.size()) {
    std::string field;
    if (text[i] == quote) {
      // Quoted field: doubled quotes stand for one; an unclosed field runs to the end.
      for (++i; i < text.size(); ++i) {
        if (text[i] == quote) {
          if (i + 1 < text.size() && text[i + 1] == quote) {
            field += quote;
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += text[i];
        }
      }
    } else {
      size_t start = i;
      // An unquoted field ends at the delimiter or, unless strict, at the first blank. At a
      // delimiter the field is empty, so "a,,b" gives an empty middle entry.
      while (i < text.size() && text[i] != delimiter && (strict || !IsBlankOrControl(text[i])))
        ++i;
      field.assign(text.substr(start, i - start));
    }
    // A false return stops at once, and the rest of the text is never read.
    if (!entry(std::move(field))) return;
    // Text right after a closing quote starts a new entry even without a delimiter, so "ab"cd
    // gives ab and cd.
    skipBlanks();
    if (i < text.size() && text[i] == delimiter) {
      // The loop ends before reading another field, so a delimiter as the very last character
      // needs this explicit empty entry.
      if (i + 1 == text.size() && !entry(std::string())) return;
      ++i;
      skipBlanks();
    }
  }
}

void TStrings::SetDelimitedText(std::string_view text) {
  Clear();
  // Add goes through the virtual AddObject, so a sorted list reorders entries and may drop or
  // reject duplicates as its Duplicates setting says.
  SplitDelimited(text, delimiter_, quoteChar_, strictDelimiter_, [this](std::string&& e) {
    Add(e);
    return true;
  });
}

std::string TStrings::CommaText() const { return JoinDelimited(*this, ',', '"', false); }

void TStrings::SetCommaText(std::string_view text) {
  // The list's settings are swapped for comma, double quote and non-strict. They are restored on
  // both normal return and exception, so a throwing Add leaves them as they were.
  char delimiter = delimiter_, quote = quoteChar_;
  bool strict = strictDelimiter_;
  delimiter_ = ',';
  quoteChar_ = '"';
  strictDelimiter_ = false;
  try {
    SetDelimitedText(text);
  } catch (...) {
    delimiter_ = delimiter, quoteChar_ = quote, strictDelimiter_ = strict;
    throw;
  }
  delimiter_ = delimiter, quoteChar_ = quote, strictDelimiter_ = strict;
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0, n = Count(); i < n; ++i) {
    out += Get(i);
    // Entries a and b with "\n" give "a\nb\n", or "a\nb" without the trailing break. An empty list
    // gives empty text.
    if (i + 1 < n || trailingLineBreak_) out += lineBreak_;
  }
  return out;
}

void TStrings::SetText(std::string_view text) {
  Clear();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      Add(std::string(text.substr(start, i - start)));
      // CR followed by LF is one break, and a lone CR or LF each ends a line. So "a\r\n\nb" gives
      // a, an empty line and b.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // Text after the last break becomes a final entry. A break at the very end adds no empty entry,
  // so Text's trailing break reads back cleanly.
  if (start < text.size()) Add(std::string(text.substr(start)));
}

void TStrings::CheckIndex(int index, int limit) const {
  // InsertObject passes Count()+1 as the limit, so inserting at index Count() (appending) is
  // accepted.
  if (index < 0 || index >= limit) throw EStringListError("List index out of bounds (%d)", index);
}

// ---- TStringList -------------------------------------------------------------

TStringList::~TStringList() {
  // Each item goes through Release, so an owning list frees its objects here.
  for (auto& item : items_) Release(item);
}

void TStringList::Release(Item& item) {
  // Frees only when the list owns objects and the reference holds both an object and a free
  // function. The reference is cleared either way.
  if (ownsObjects_ && item.obj.object && item.obj.free) item.obj.free(item.obj.object);
  item.obj = nullptr;
}

const std::string& TStringList::Get(int index) const {
  CheckIndex(index, Count());
  return items_[index].text;
}

void TStringList::Put(int index, const std::string& s) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(index, Count());
  items_[index].text = s;
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index, Count());
  return items_[index].obj.object;
}

void TStringList::PutObject(int index, TObjectRef obj) {
  CheckIndex(index, Count());
  Item& item = items_[index];
  // Putting back the same object keeps it alive. A different one first releases the old one.
  if (item.obj.object != obj.object) Release(item);
  item.obj = obj;
}

void TStringList::InsertObject(int index, const std::string& s, TObjectRef obj) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(index, Count() + 1);
  items_.insert(items_.begin() + index, Item{s, obj});
}

int TStringList::AddObject(const std::string& s, TObjectRef obj) {
  if (!sorted_) {
    items_.push_back(Item{s, obj});
    return Count() - 1;
  }
  int index;
  // Find leaves index at the insertion point. Inserting there keeps the vector ordered, and with
  // dupAccept a new equal string goes before the existing ones.
  if (Find(s, index)) {
    if (duplicates_ != TDuplicates::dupAccept) {
      // The entry is not added, so an object handed to an owning list is freed.
      if (ownsObjects_ && obj.object && obj.free && obj.object != items_[index].obj.object)
        obj.free(obj.object);
      if (duplicates_ == TDuplicates::dupError)
        throw EStringListError("String list does not allow duplicates");
      // dupIgnore returns the existing entry's index and leaves the list unchanged.
      return index;
    }
  }
  items_.insert(items_.begin() + index, Item{s, obj});
  return index;
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  // The item leaves the vector before Release, so the list no longer holds it when its object is
  // freed.
  Item item = std::move(items_[index]);
  items_.erase(items_.begin() + index);
  Release(item);
}

void TStringList::Clear() {
  std::vector<Item> old;
  // Swapping first means Count is already 0 while the old objects are released.
  old.swap(items_);
  for (auto& item : old) Release(item);
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  if (!caseSensitive_) return CompareText(a, b);
  int c = a.compare(b);
  // std::string_view::compare may return any negative or positive value, so the result is reduced
  // to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TStringList::IndexOf(std::string_view s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

bool TStringList::Find(std::string_view s, int& index) const {
  // lower_bound gives the first item not less than s, so with duplicates index names the first
  // equal entry.
  auto it = std::lower_bound(items_.begin(), items_.end(), s, [this](const Item& item, std::string_view v) {
    return CompareStrings(item.text, v) < 0;
  });
  index = static_cast<int>(it - items_.begin());
  return it != items_.end() && CompareStrings(it->text, s) == 0;
}

void TStringList::Exchange(int a, int b) {
  CheckIndex(a, Count());
  CheckIndex(b, Count());
  std::swap(items_[a], items_[b]);
}

void TStringList::SortItems(const std::function<bool(const Item&, const Item&)>& less) {
  // A stable sort keeps equal entries, such as strings that differ only in case, in their previous
  // order.
  std::stable_sort(items_.begin(), items_.end(), less);
}

void TStringList::Sort() {
  SortItems([this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
  // A sorted list is left alone, since Find relies on CompareStrings order.
  if (sorted_) return;
  // Sort a permutation so that the callback sees the list as it is.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  // Each original index appears once in order, so every item is moved out exactly once.
  for (int i : order) sorted.push_back(std::move(items_[i]));
  items_.swap(sorted);
}

void TStringList::SetSorted(bool v) {
  // Only switching on sorts. Switching off keeps the current order.
  if (v && !sorted_) Sort();
  sorted_ = v;
}

void TStringList::SetCaseSensitive(bool v) {
  if (v == caseSensitive_) return;
  caseSensitive_ = v;
  // The case setting changes CompareStrings, so a sorted list is re-sorted to keep Find's binary
  // search valid.
  if (sorted_) Sort();
}

}  // namespace rtl
