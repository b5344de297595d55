#pragma once

#include <string>
#include <string_view>

#include "rtl/FormatArg.h"
#include "rtl/FormatSettings.h"

namespace rtl {

// printf-like formatting: %[index:][-][width][.precision]type with the types
// d (decimal), u (unsigned), x (upper-case hex), e, f, g, n (floats: exponent,
// fixed, general, fixed with thousands separators), s (text), p (pointer as
// 16 upper-case hex digits) and %% for a percent sign. Width and precision may
// be * (taken from the arguments). For d/u/x the precision is the minimum
// number of digits (zero padded); for s the maximum length; for e/g the
// significant digits; for f/n the decimals (default 2). Integers are accepted
// for the float types. An argument of the wrong kind or a malformed directive
// raises EConvertError; so does a missing argument.
template <typename... Args>
std::string Format(std::string_view fmt, const Args&... args) {
  return FormatArgs(fmt, {FormatArg(args)...});
}
std::string FormatArgs(std::string_view fmt, std::span<const FormatArg> args,
                       const TFormatSettings& settings);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// General format, 15 significant digits, shortest text: fixed notation for
// magnitudes from 0.00001 with at most 15 integer digits, otherwise scientific
// with "E" and an exponent without leading zeros or plus sign (1E20, 1.5E-7).
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);
// FloatToStr into a buffer of at least FloatTextCapacity characters, without
// allocating; returns the length of the text.
inline constexpr size_t FloatTextCapacity = 32;
size_t FloatToText(char* buffer, double value, const TFormatSettings& settings);

// The classic float formats: precision is the number of significant digits
// (at most 17), digits the decimals for fixed/number and the minimum exponent
// digits for general/exponent. Fixed and number fall back to general when the
// integer part needs more than `precision` digits.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings);

// Pattern formatting: "0" a mandatory digit, "#" an optional digit, "." the
// decimal separator, "," thousands separators, "E+00"/"E-00" scientific,
// quoted text literal, up to three sections "positive;negative;zero". Other
// characters are copied. Rounds half away from zero, so "#.##" of 95.3674
// gives "95.37" and of 1024 gives "1024". A number with no digit left to show
// is written "0".
std::string FormatFloat(std::string_view pattern, double value);
std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& settings);

}  // namespace rtl
