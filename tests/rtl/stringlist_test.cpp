/*
 * Exercises the string list through its public interface: comma and delimited text in both
 * directions, sorted insertion under the duplicate and case rules, bounds checks, name=value
 * lookups, splitting and joining lines, and ownership of attached objects. Each test builds fresh
 * lists, so settings such as sorting or case sensitivity never carry from one test to the next.
 * The local helper parses comma text on a separate list, so the quoting table can check the join
 * and the split against the same rows.
 */
#include <gtest/gtest.h>

#include "rtl/StringList.h"

using namespace rtl;

namespace {

// Parsing happens on a throwaway list, so the round trip depends only on SetCommaText and ToVector
// and not on the list that produced the text.
std::vector<std::string> Entries(std::string_view commaText) {
  TStringList l;
  l.SetCommaText(commaText);
  return l.ToVector();
}

// Stand-ins for attached objects: only their addresses are used, and an
// owning list frees them through the function given with them.
struct Tracked {
  int* frees;
};
TObject* AsObject(Tracked& t) { return reinterpret_cast<TObject*>(&t); }
// CountFree undoes the cast made by AsObject, so every object handed to a list here must really be
// a Tracked, and each call bumps the one counter that all four objects share.
void CountFree(TObject* o) noexcept { ++*reinterpret_cast<Tracked*>(o)->frees; }

}  // namespace

// Every row is checked both ways: joining the entries must give the text, and parsing the text
// must give the entries back. Entries that are empty on their own, or that hold a blank, comma,
// control byte or quote, are quoted, and embedded quotes are doubled. A lone empty entry needs
// quotes, while an empty entry next to others does not, because the comma alone marks it.
TEST(StringList, CommaTextQuotingRules) {
  struct Case {
    std::vector<std::string> entries;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b", "c"}, "a,b,c"},
      {{"a b", "c,d", "say \"hi\""}, "\"a b\",\"c,d\",\"say \"\"hi\"\"\""},
      {{"tab\there", "nl\nx", "\x01"}, "\"tab\there\",\"nl\nx\",\"\x01\""},
      {{"a", ""}, "a,"},
      {{"", "a"}, ",a"},
      {{"", ""}, ","},
      {{"caf\xC3\xA9"}, "caf\xC3\xA9"},  // bytes above the space need no quotes
  };
  for (const auto& c : cases) {
    TStringList l;
    l.AddStrings(c.entries);
    EXPECT_EQ(l.CommaText(), c.text);
    EXPECT_EQ(Entries(c.text), c.entries) << c.text;  // and back
  }
}

// A non-strict list treats blanks like the delimiter and drops them around entries, so "a.b c"
// gives three entries, while strict mode splits only at the delimiter and keeps the blanks. A
// quoted entry ends at its closing quote even when text follows it, so "\"a\"b" gives two entries.
// An unclosed quote runs to the end, and a trailing delimiter adds an empty last entry.
TEST(StringList, DelimitedTextSplitting) {
  struct Case {
    char delimiter;
    bool strict;
    const char* text;
    std::vector<std::string> entries;
  } cases[] = {
      // Blanks separate like the delimiter unless strict.
      {'.', false, "a.b c", {"a", "b", "c"}},
      {'.', true, "a.b c", {"a", "b c"}},
      {',', false, "  a ,  b  ", {"a", "b"}},
      {',', false, "\"x y\",z", {"x y", "z"}},
      {',', false, "\"unclosed", {"unclosed"}},
      {',', false, "\"a\"b", {"a", "b"}},
      {',', true, " a , b", {" a ", " b"}},
      {';', false, "a;b;", {"a", "b", ""}},
      {'|', true, "\"p|q\"|r", {"p|q", "r"}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetDelimiter(c.delimiter);
    l.SetStrictDelimiter(c.strict);
    l.SetDelimitedText(c.text);
    EXPECT_EQ(l.ToVector(), c.entries) << c.text;
  }
  // Strict joining quotes only for the delimiter and the quote character.
  TStringList l;
  // With strict joining "a b" stays bare, but without strictness it must be quoted, because the
  // blank would split it when read back; "x.y" is quoted in both modes because it holds the
  // delimiter.
  l.SetDelimiter('.');
  l.SetStrictDelimiter(true);
  l.AddStrings({"root", "a b", "x.y"});
  EXPECT_EQ(l.DelimitedText(), "root.a b.\"x.y\"");
  // The comma form below leaves x.y bare, because the comma, not the dot, is its delimiter.
  l.SetStrictDelimiter(false);
  EXPECT_EQ(l.DelimitedText(), "root.\"a b\".\"x.y\"");
  // CommaText ignores the list's own delimiter settings.
  EXPECT_EQ(l.CommaText(), "root,\"a b\",x.y");
}

// A sorted list compares without regard to case and by default drops an entry that matches one
// already present, so "apple" is ignored after "Apple". On a miss, Find returns false and sets the
// index where the string would go: "grape" falls between "fig" and "pear", at 2. Insert with an
// explicit index is refused on a sorted list.
TEST(StringList, SortedDuplicatesAndFind) {
  TStringList l;
  l.SetSorted(true);
  for (const char* s : {"pear", "Apple", "fig", "apple"}) l.Add(s);
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"Apple", "fig", "pear"}));  // dupIgnore
  int index;
  EXPECT_TRUE(l.Find("FIG", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(l.Find("grape", index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(l.IndexOf("PEAR"), 2);
  EXPECT_THROW(l.Insert(0, "x"), EStringListError);

  l.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(l.Add("APPLE"), EStringListError);
  l.SetDuplicates(TDuplicates::dupAccept);
  l.Add("APPLE");
  EXPECT_EQ(l.Count(), 4);

  // Switching to case sensitivity changes the order: byte order puts 'P' before 'p', so "APPLE"
  // sorts ahead of "Apple", and "apple" now matches nothing.
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"APPLE", "Apple", "fig", "pear"}));
  EXPECT_EQ(l.IndexOf("apple"), -1);
  EXPECT_TRUE(l.Find("Apple", index));
  EXPECT_EQ(index, 1);
}

// The edits trace as b → a,b → a,b,c → a,c after Delete(1) → c,a after Exchange. Get, Delete and
// Insert throw outside their ranges, and Insert accepts an index up to Count, so 3 is out of range
// for two entries. CustomSort passes the list and two indexes and orders by the sign of the
// returned comparison.
TEST(StringList, UnsortedEditingAndBounds) {
  TStringList l;
  l.Add("b");
  l.Insert(0, "a");
  l.Add("c");
  l.Delete(1);
  l.Exchange(0, 1);
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(l.IndexOf("A"), 1);  // case-insensitive by default
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("A"), -1);
  EXPECT_THROW(l.Get(2), EStringListError);
  EXPECT_THROW(l.Delete(-1), EStringListError);
  EXPECT_THROW(l.Insert(3, "x"), EStringListError);
  l.CustomSort([](const TStringList& list, int a, int b) { return list[a].compare(list[b]); });
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"a", "c"}));
}

// A line without '=' has an empty name, and a value runs from the first '=', so "url=a=b" keeps
// "a=b". Names are looked up without regard to case. SetValues replaces an existing value in place
// and appends a missing name at the end. An empty value removes the line, which is why the host
// entry vanishes from the front.
TEST(StringList, NamesAndValues) {
  TStringList l;
  l.SetText("Host=example\nport=7337\nnovalue\nurl=a=b\n");
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Names(0), "Host");
  EXPECT_EQ(l.Names(2), "");
  EXPECT_EQ(l.ValueFromIndex(3), "a=b");
  EXPECT_EQ(l.Values("HOST"), "example");
  EXPECT_EQ(l.IndexOfName("Port"), 1);
  EXPECT_EQ(l.Values("missing"), "");
  l.SetValues("port", "1");
  l.SetValues("new", "v");
  l.SetValues("host", "");
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"port=1", "novalue", "url=a=b", "new=v"}));
}

// CR LF, a lone CR and a lone LF each end one line, and the empty line between two LFs is kept.
// Text joins the lines with the line-break setting and by default adds one more break at the end.
// A text that is only a break gives one empty entry, while an empty text gives none.
TEST(StringList, LineText) {
  TStringList l;
  l.SetText("a\r\nb\rc\n\nd");
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"a", "b", "c", "", "d"}));
  EXPECT_EQ(l.Text(), "a\nb\nc\n\nd\n");
  l.SetLineBreak("\r\n");
  l.SetTrailingLineBreak(false);
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\n\r\nd");
  l.SetText("");
  EXPECT_EQ(l.Count(), 0);
  l.SetText("\n");
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{""}));
}

// A list frees attached objects through the function given with them, but only when it was created
// as an owner. The frees in the owning list go: Delete(0) frees a (1), and PutObject frees b's
// object as it replaces it (2). The ignored duplicate "c" frees the object offered with it (3),
// and the duplicate refused under dupError is freed as well (4). Destruction then frees d and c
// (6). Sorting puts "b" before "c", so index 1 still holds c.
TEST(StringList, AttachedObjectsOwnedOrNot) {
  int frees = 0;
  Tracked a{&frees}, b{&frees}, c{&frees}, d{&frees};
  {
    TStringList borrowed;
    borrowed.AddObject("a", TObjectRef(AsObject(a), CountFree));
    EXPECT_EQ(borrowed.Objects(0), AsObject(a));
    EXPECT_EQ(borrowed.IndexOfObject(AsObject(a)), 0);
  }
  EXPECT_EQ(frees, 0);  // a list that does not own frees nothing

  {
    TStringList owner(true);
    owner.AddObject("a", TObjectRef(AsObject(a), CountFree));
    owner.AddObject("b", TObjectRef(AsObject(b), CountFree));
    owner.AddObject("c", TObjectRef(AsObject(c), CountFree));
    owner.Delete(0);
    EXPECT_EQ(frees, 1);
    owner.PutObject(0, TObjectRef(AsObject(d), CountFree));  // replaces b
    EXPECT_EQ(frees, 2);
    owner.SetSorted(true);
    owner.AddObject("c", TObjectRef(AsObject(a), CountFree));  // ignored duplicate: freed
    EXPECT_EQ(frees, 3);
    EXPECT_EQ(owner.Objects(1), AsObject(c));
    owner.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(owner.AddObject("c", TObjectRef(AsObject(b), CountFree)), EStringListError);
    EXPECT_EQ(frees, 4);  // a refused duplicate is freed too
  }
  EXPECT_EQ(frees, 6);  // d and c with the list
}
