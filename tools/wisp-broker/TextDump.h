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

// The text with control characters (other than tab) shown as \xNN, so that a
// peer cannot move the terminal's cursor or change its colours.
std::string Printable(std::string_view AText);

}  // namespace wisp::broker
