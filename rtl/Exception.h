#pragma once

#include <exception>
#include <string>

#include "rtl/FormatArg.h"

namespace rtl {

// Root of every exception the system raises; Message() is the fixed text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  // Formatted construction: the message is Format(fmt, args...).
  template <typename... Args>
    requires(sizeof...(Args) > 0)
  Exception(std::string_view fmt, const Args&... args)
      : message_(FormatArgs(fmt, {FormatArg(args)...})) {}

  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 protected:
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
};

// A text could not be converted to a number, date or other value.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An argument was outside the range an operation accepts (list index, date part).
class EArgumentOutOfRangeException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace rtl
