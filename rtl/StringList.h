#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/Exception.h"

namespace rtl {

class TObject;

// A list index, sorted-list or duplicate violation.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// An object attached to a list entry, with the way to free it should the list
// own it. Made from a pointer where the object's class is complete, so that
// the list itself never needs to know the class.
struct TObjectRef {
  using FreeFn = void (*)(TObject*) noexcept;

  TObject* object = nullptr;
  FreeFn free = nullptr;

  TObjectRef() = default;
  TObjectRef(std::nullptr_t) {}  // NOLINT: implicit by design
  template <typename T>
    requires std::is_convertible_v<T*, TObject*>
  TObjectRef(T* p)  // NOLINT: implicit by design
      : object(p), free(p ? &FreeAs<T> : nullptr) {}
  TObjectRef(TObject* p, FreeFn f) : object(p), free(f) {}

 private:
  template <typename T>
  static void FreeAs(TObject* p) noexcept {
    delete static_cast<T*>(p);
  }
};

// The entries of a delimited text as TStrings::SetDelimitedText reads them,
// handed to AEntry one by one until it returns false: a caller that keeps
// only so many need not split the whole text.
void SplitDelimited(std::string_view text, char delimiter, char quote, bool strict,
                    const std::function<bool(std::string&&)>& AEntry);

// The operations every string list shares: entries with attached objects,
// name=value lines, delimited and comma text, line text.
class TStrings : public TPersistent {
  RTL_CLASS(TStrings, TPersistent)
 public:
  TStrings() = default;
  virtual ~TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  // ---- storage, provided by the concrete list
  virtual int Count() const = 0;
  virtual const std::string& Get(int index) const = 0;
  virtual void Put(int index, const std::string& s) = 0;
  virtual TObject* GetObject(int index) const = 0;
  virtual void PutObject(int index, TObjectRef obj) = 0;
  virtual void InsertObject(int index, const std::string& s, TObjectRef obj) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  // Appends (or, in a sorted list, inserts in order); returns the index.
  virtual int AddObject(const std::string& s, TObjectRef obj);
  // Case-insensitive unless the list says otherwise.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;
  virtual int IndexOf(std::string_view s) const;

  int Add(const std::string& s) { return AddObject(s, nullptr); }
  void Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }
  const std::string& Strings(int index) const { return Get(index); }
  const std::string& operator[](int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }
  bool IsEmpty() const { return Count() == 0; }
  int IndexOfObject(const TObject* obj) const;
  void AddStrings(const TStrings& other);
  void AddStrings(const std::vector<std::string>& lines);
  // Replaces the content (strings and object pointers, which are not owned then).
  void Assign(const TStrings& other);
  // Takes another string list's content; other sources as TPersistent does.
  void Assign(const TPersistent* source) override;
  bool Equals(const TStrings& other) const;
  std::vector<std::string> ToVector() const;

  // ---- name=value lines
  char NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char c) { nameValueSeparator_ = c; }
  // The part before the first separator; empty when there is none.
  std::string Names(int index) const;
  // The part after the first separator; empty when there is none.
  std::string ValueFromIndex(int index) const;
  int IndexOfName(std::string_view name) const;
  // The value of the first line with that name; empty when there is none.
  std::string Values(std::string_view name) const;
  // Replaces or appends name=value; an empty value deletes the line.
  void SetValues(std::string_view name, std::string_view value);

  // ---- delimited text
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char c) { delimiter_ = c; }
  char QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char c) { quoteChar_ = c; }
  // When set, only the delimiter separates entries and blanks need no quotes.
  bool StrictDelimiter() const { return strictDelimiter_; }
  void SetStrictDelimiter(bool v) { strictDelimiter_ = v; }
  // Entries joined by the delimiter; an entry holding the quote character,
  // the delimiter or (unless strict) a character from code 1 to the space is
  // quoted with inner quotes doubled. A list of one empty entry gives two
  // quote characters; an empty list an empty text.
  std::string DelimitedText() const;
  // Replaces the content: entries are separated by the delimiter and, unless
  // strict, also by blanks and control characters, which are skipped around
  // entries; a quoted field is one entry with its quotes removed and doubled
  // quotes made single. A delimiter at the very end adds an empty entry.
  void SetDelimitedText(std::string_view text);
  // DelimitedText with ",", "\"" and blanks separating, whatever the list's settings.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  // ---- line text
  const std::string& LineBreak() const { return lineBreak_; }
  void SetLineBreak(std::string lb) { lineBreak_ = std::move(lb); }
  bool TrailingLineBreak() const { return trailingLineBreak_; }
  void SetTrailingLineBreak(bool v) { trailingLineBreak_ = v; }
  // Every entry followed by the line break (the last one only if trailing).
  std::string Text() const;
  // Replaces the content with the lines of `text`, split at LF, CR LF or CR.
  void SetText(std::string_view text);

 protected:
  void CheckIndex(int index, int limit) const;

 private:
  char nameValueSeparator_ = '=';
  char delimiter_ = ',';
  char quoteChar_ = '"';
  bool strictDelimiter_ = false;
  bool trailingLineBreak_ = true;
  std::string lineBreak_ = "\n";
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };
RTL_ENUM(TDuplicates, "System.Types", dupIgnore, dupAccept, dupError)

// A string list kept in a vector; optionally sorted (binary search with
// Find), case-sensitive, owning its attached objects.
class TStringList : public TStrings {
  RTL_CLASS(TStringList, TStrings)
 public:
  TStringList() = default;
  explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
  ~TStringList() override;

  int Count() const override { return static_cast<int>(items_.size()); }
  const std::string& Get(int index) const override;
  void Put(int index, const std::string& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObjectRef obj) override;
  void InsertObject(int index, const std::string& s, TObjectRef obj) override;
  void Delete(int index) override;
  void Clear() override;
  int AddObject(const std::string& s, TObjectRef obj) override;
  int CompareStrings(std::string_view a, std::string_view b) const override;
  int IndexOf(std::string_view s) const override;
  using TStrings::AddObject;

  // Sorted lists only: true when found; `index` is the first match or the
  // place where `s` would go.
  bool Find(std::string_view s, int& index) const;
  void Exchange(int a, int b);
  void Sort();
  // Sorts with the given order (a negative result puts a before b); the list
  // stays unsorted as far as Sorted is concerned.
  void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool v);
  // Applies to sorted lists: what Add does with a string already present.
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  // An owning list frees attached objects when their entry goes or is replaced.
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool v) { ownsObjects_ = v; }

 private:
  struct Item {
    std::string text;
    TObjectRef obj;
  };
  void Release(Item& item);
  void SortItems(const std::function<bool(const Item&, const Item&)>& less);

  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

}  // namespace rtl
