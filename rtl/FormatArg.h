#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace rtl {

// One argument of a printf-like format: integers keep their width so that
// %x of a negative 32-bit value prints eight digits, as callers expect.
struct FormatArg {
  enum class Kind { Int32, Int64, UInt32, UInt64, Float, Char, Text, Pointer };
  Kind kind;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
  std::string_view s;
  const void* p = nullptr;

  template <typename T>
    requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
  FormatArg(T v) {  // NOLINT: implicit by design
    if constexpr (std::is_signed_v<T>) {
      kind = sizeof(T) <= 4 ? Kind::Int32 : Kind::Int64;
      i = v;
    } else {
      kind = sizeof(T) <= 4 ? Kind::UInt32 : Kind::UInt64;
      u = v;
    }
  }
  template <typename T>
    requires std::floating_point<T>
  FormatArg(T v) : kind(Kind::Float), f(static_cast<double>(v)) {}
  FormatArg(char c) : kind(Kind::Char), i(static_cast<unsigned char>(c)) {}
  FormatArg(const std::string& v) : kind(Kind::Text), s(v) {}
  FormatArg(std::string_view v) : kind(Kind::Text), s(v) {}
  FormatArg(const char* v) : kind(Kind::Text), s(v ? v : "") {}
  FormatArg(const void* v) : kind(Kind::Pointer), p(v) {}
  // Types with their own double form (date-times) format as floats.
  template <typename T>
    requires(std::is_class_v<T> && std::is_convertible_v<T, double> &&
             !std::is_convertible_v<T, std::string_view>)
  FormatArg(const T& v) : kind(Kind::Float), f(static_cast<double>(v)) {}
};

// Formats with arguments already collected; see Format() in rtl/Format.h.
std::string FormatArgs(std::string_view fmt, std::span<const FormatArg> args);
inline std::string FormatArgs(std::string_view fmt, std::initializer_list<FormatArg> args) {
  return FormatArgs(fmt, std::span<const FormatArg>(args.begin(), args.size()));
}

}  // namespace rtl
