#pragma once

#include <exception>
#include <string>

namespace rtl {

// Root of every exception the system raises; Message() is the fixed text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A text could not be converted to a number, date or other value.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace rtl
