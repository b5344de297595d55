#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers for the broker's output.
namespace wisp::broker {

// A date-time a record may carry: finite, set, and within the calendar.
bool IsUsableDateTime(double ADateTime);

// "HH:MM:SS.zzz" of a date-time (days since 1899-12-30, local time);
// false when the value is no usable date-time.
bool FormatTimeOfDay(double ADateTime, std::string& AText);
// The same for a date-time known to be sound, such as rtl::Now().
std::string TimeOfDay(double ADateTime);

// The lines of a text; CR LF, LF and CR all end a line, a final line break
// adds no empty line.
std::vector<std::string> SplitLines(std::string_view AText);

// Classic hex dump: offset, 16 bytes in hex, their printable characters.
// At most AMaxBytes are shown; a last line tells how many were left out.
std::vector<std::string> HexDump(const std::vector<uint8_t>& ABytes, size_t AMaxBytes = 1024);

// The bytes as upper-case hex digits, two per byte, nothing between.
std::string HexString(std::string_view ABytes);

// The text as it may go to a terminal: control characters other than tab and
// bytes that are no UTF-8 shown as \xNN, C1 controls and the marks that
// reorder or break text as \uNNNN, so that a peer can neither move the
// cursor, change colours or titles, nor make a line read otherwise than it
// is. Text that is printable already comes back unchanged.
std::string Printable(std::string_view AText);

// At most AMaxBytes of the text, cut before a split character, with a note of
// how much was left out.
std::string Shortened(std::string_view AText, size_t AMaxBytes);

}  // namespace wisp::broker
