#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/FormatSettings.h"

namespace rtl {

std::string IntToStr(std::int64_t value);
std::string UIntToStr(std::uint64_t value);
// Upper-case hex, zero padded to at least `digits` digits.
std::string IntToHex(std::uint64_t value, int digits);
// Two upper-case hex digits per byte, no separators.
std::string BytesToHex(std::string_view bytes);
std::string BoolToStr(bool value, bool useBoolStrs = true);  // "True"/"False" or "-1"/"0"

// Strict conversions: optional blanks around, an optional sign, then decimal
// digits or hex with "$" or "0x"; nothing else. Out-of-range values fail.
// The plain forms raise EConvertError.
bool TryStrToInt(std::string_view s, int& value);
bool TryStrToInt64(std::string_view s, std::int64_t& value);
bool TryStrToUInt64(std::string_view s, std::uint64_t& value);
int StrToInt(std::string_view s);
std::int64_t StrToInt64(std::string_view s);
std::uint64_t StrToUInt64(std::string_view s);
int StrToIntDef(std::string_view s, int fallback);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t fallback);

// Floats: optional blanks around, sign, digits with the settings' decimal
// separator, optional exponent (E or e, optional sign, digits). No thousands
// separators, no "inf" or "nan". The value is correctly rounded: one too
// small for a double reads as 0 of its sign, one too large is refused.
bool TryStrToFloat(std::string_view s, double& value);
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& settings);
double StrToFloat(std::string_view s);
double StrToFloat(std::string_view s, const TFormatSettings& settings);
double StrToFloatDef(std::string_view s, double fallback);
// The conversion behind them, for text whose form the caller has checked:
// [-]digits[.digits][e[+|-]digits] with "." (JSON numbers, say). False for a
// value beyond the double range.
bool TryDecimalTextToFloat(std::string_view text, double& value);

// "True"/"False" in any letter case, or a number (non-zero is true).
bool TryStrToBool(std::string_view s, bool& value);
bool StrToBool(std::string_view s);

}  // namespace rtl
