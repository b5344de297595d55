#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// UTF-8 <-> UTF-16. Malformed input never fails: invalid UTF-8 bytes and lone
// surrogates become U+FFFD.
std::u16string UTF8ToUTF16(std::string_view s);
std::string UTF16ToUTF8(std::u16string_view s);
// Number of UTF-16 code units the UTF-8 text needs.
size_t UTF16Length(std::string_view s);
// One code point of UTF-8 text at `i`, advancing `i` past it; a malformed
// sequence gives U+FFFD. `i` must be inside `s`.
char32_t DecodeUTF8(std::string_view s, size_t& i);
// Appends the UTF-8 form of a code point (at most U+10FFFF).
void EncodeUTF8(char32_t cp, std::string& out);

// ASCII case mapping and comparison, meant for identifiers and keywords;
// other bytes are left alone.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, ignoring ASCII case.
int CompareText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
bool ContainsText(std::string_view s, std::string_view part);

// Trimming removes blanks and control characters (codes up to the space).
std::string_view Trim(std::string_view s);
std::string_view TrimLeft(std::string_view s);
std::string_view TrimRight(std::string_view s);
// The first word of s, split off: s becomes what follows it, trimmed. Words
// are separated by blanks and control characters, as Trim sees them.
std::string_view NextWord(std::string_view& s);

// Replaces every occurrence (or the first one) of `from`; empty `from` changes nothing.
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          bool all = true, bool ignoreCase = false);
// Splits at every occurrence of the separator; no quoting.
std::vector<std::string> SplitString(std::string_view s, std::string_view separator);

// Encloses in the quote character, doubling the quote characters inside.
std::string QuotedStr(std::string_view s, char quote = '\'');
// Undoes QuotedStr when `s` starts with the quote; otherwise returns `s`.
std::string DequotedStr(std::string_view s, char quote = '\'');

}  // namespace rtl
