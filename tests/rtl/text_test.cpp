/*
 * Covers the text helpers: conversion between UTF-8 and UTF-16, with malformed input replaced
 * instead of rejected; comparison and case change that touch only ASCII letters; word splitting;
 * trimming; replacing; splitting; and quoting.
 */
#include <gtest/gtest.h>

#include "rtl/Text.h"

using namespace rtl;

TEST(Text, UTF8AndUTF16RoundTrip) {
  std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e-acute, euro, emoji
  std::u16string w = UTF8ToUTF16(s);
  // The emoji needs a surrogate pair, so ten bytes of input become five UTF-16 units, and
  // UTF16Length counts those units rather than bytes or characters.
  EXPECT_EQ(w, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(UTF16ToUTF8(w), s);
  EXPECT_EQ(UTF16Length(s), 5u);
  // Malformed input becomes U+FFFD instead of failing.
  EXPECT_EQ(UTF8ToUTF16("\xC3"), std::u16string(1, 0xFFFD));
  EXPECT_EQ(UTF8ToUTF16("\xE0\x80\x80"), std::u16string(1, 0xFFFD));  // overlong
  EXPECT_EQ(UTF16ToUTF8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");
}

TEST(Text, IdentifierComparisonIgnoresAsciiCase) {
  EXPECT_TRUE(SameText("OwnerClass", "ownerclass"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_LT(CompareText("apple", "BANANA"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_EQ(CompareText("", ""), 0);
  // Non-ASCII bytes compare as they are.
  EXPECT_FALSE(SameText("\xC3\xA9", "\xC3\x89"));
  EXPECT_EQ(UpperCase("quit\xC3\xA9"), "QUIT\xC3\xA9");
  EXPECT_EQ(LowerCase("MASTER"), "master");
  EXPECT_TRUE(StartsText("tcp:", "TCP://host"));
  EXPECT_TRUE(EndsText(".JSON", "wisp.json"));
  EXPECT_TRUE(ContainsText("Hello World", "o w"));
}

TEST(Text, NextWordSplitsOffWordsAtBlanksAndControls) {
  // NextWord skips blanks and control bytes, returns the run up to the next such byte, and strips
  // the blanks that follow from the rest too, so after two words the rest begins right at "level".
  // Once the view is used up, it returns empty and leaves the rest empty.
  std::string_view rest = "  class\tshop.* \x01 level  Warning ";
  EXPECT_EQ(rtl::NextWord(rest), "class");
  EXPECT_EQ(rtl::NextWord(rest), "shop.*");
  EXPECT_EQ(rest, "level  Warning");
  EXPECT_EQ(rtl::NextWord(rest), "level");
  EXPECT_EQ(rtl::NextWord(rest), "Warning");
  EXPECT_EQ(rtl::NextWord(rest), "");
  EXPECT_EQ(rest, "");
}

TEST(Text, TrimRemovesBlanksAndControls) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x \n"), "  x");
  EXPECT_EQ(Trim("   "), "");
}

TEST(Text, ReplaceSplitAndQuote) {
  EXPECT_EQ(StringReplace("a.b.c", ".", "::"), "a::b::c");
  // A false fourth argument replaces only the first match, and a true fifth argument ignores case.
  // An empty pattern leaves the text as it was. SplitString keeps the empty pieces between
  // adjacent separators and after a trailing one.
  EXPECT_EQ(StringReplace("a.b.c", ".", "", false), "ab.c");
  EXPECT_EQ(StringReplace("Ab ab", "AB", "x", true, true), "x x");
  EXPECT_EQ(StringReplace("abc", "", "x"), "abc");
  EXPECT_EQ(SplitString("a..b.", "."), (std::vector<std::string>{"a", "", "b", ""}));
  // QuotedStr wraps the text in single quotes and doubles any inside; DequotedStr reverses that
  // and returns unquoted text unchanged.
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(DequotedStr("'it''s'"), "it's");
  EXPECT_EQ(DequotedStr("plain"), "plain");
}
