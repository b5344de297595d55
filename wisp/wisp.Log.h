#pragma once

// wisp for programs that do not use the log client's own API: a logger per
// class or per name, levels as functions, fmt format strings, and the
// calling function and line in each record's message data. Messages are
// ordinary records: the per-class switches in wisp.json and the broker treat
// them as any other.
//
//   auto session = wisp::start();            // module start-up, connect
//   wisp::Logger log("hello");
//   log.info("{} apples", 3);

#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include <fmt/format.h>

namespace wisp {

class tlogtest;

enum class Level { debug, info, warn, error };

// Where a call was written: file, line and function of the caller. Our own,
// since SourceLocation is missing where the compiler lacks its builtin
// (clang 14 with libstdc++ 12); the defaults take the caller's place.
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE(),
                                          const char* function = __builtin_FUNCTION()) {
    return SourceLocation{file, line, function};
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
  constexpr const char* function_name() const { return function_; }

  const char* file_ = "";
  unsigned line_ = 0;
  const char* function_ = "";
};

// A format string together with where it was written, so that the caller's
// place travels without a macro.
template <class... Args>
struct FormatAt {
  template <class S>
    requires std::is_convertible_v<const S&, std::string_view>
  consteval FormatAt(const S& text, SourceLocation where = SourceLocation::current())
      : text(text), where(where) {}

  fmt::format_string<Args...> text;
  SourceLocation where;
};

// The message data a record from the front carries: "file:line function",
// the file without its folder.
std::string CallerText(const SourceLocation& where);

class Logger {
 public:
  // The logger registered under name; one per name for the process.
  explicit Logger(std::string_view name);
  // The logger of class T, under T's qualified name ("shop::Basket").
  template <class T>
  static Logger of() {
    return Logger(TypeName(typeid(T)));
  }

  const std::string& name() const { return name_; }
  // Whether a message at this level would be sent: the class is switched on,
  // the level is not under its threshold nor under the facade's level.
  bool enabled(Level level) const;

  template <class... Args>
  void debug(FormatAt<std::type_identity_t<Args>...> format, Args&&... args) const {
    log(Level::debug, format, args...);
  }
  template <class... Args>
  void info(FormatAt<std::type_identity_t<Args>...> format, Args&&... args) const {
    log(Level::info, format, args...);
  }
  template <class... Args>
  void warn(FormatAt<std::type_identity_t<Args>...> format, Args&&... args) const {
    log(Level::warn, format, args...);
  }
  template <class... Args>
  void error(FormatAt<std::type_identity_t<Args>...> format, Args&&... args) const {
    log(Level::error, format, args...);
  }

  // The text as it is, no formatting.
  void write(Level level, std::string_view text,
             const SourceLocation& where = SourceLocation::current()) const;

 private:
  static std::string TypeName(const std::type_info& type);

  template <class Format, class... Args>
  void log(Level level, const Format& format, Args&... args) const {
    // A switched-off class, or a level under its threshold, costs the
    // check, never the formatting.
    if (!enabled(level)) return;
    fmt::memory_buffer text;
    fmt::vformat_to(std::back_inserter(text), format.text, fmt::make_format_args(args...));
    write(level, std::string_view(text.data(), text.size()), format.where);
  }

  std::string name_;
  tlogtest* client_;
};

struct StartOptions {
  // Empty and 0: the broker WISP_BROKER names ("HOST:PORT"), else
  // 127.0.0.1 and 7337.
  std::string host;
  int port = 0;
  std::string service = "test";
  // The broker's Curve public key (40 characters, as wisp-broker --print-key
  // shows it). Empty: WISP_BROKER_KEY, else wisp/broker.key beside the
  // executable, else a plain link.
  std::string brokerKey;
  // How long the end of the session waits for queued messages to leave.
  std::chrono::milliseconds flushWait{3000};
};

// Waits until the messages queued so far have been handed to the socket,
// at most wait; false when some are still queued.
bool flush(std::chrono::milliseconds wait);

// The modules for the lifetime of the scope, connected to the broker; its
// end sends what is still queued, then shuts the modules down.
class Session {
 public:
  explicit Session(const StartOptions& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  std::chrono::milliseconds flushWait_;
};

[[nodiscard]] Session start(const StartOptions& options = {});

}  // namespace wisp
