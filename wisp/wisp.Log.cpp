/*
 * Implements the wisp front over the log client. A Logger maps its four levels onto the client's
 * levels. Its format functions check the named client's switch and the facade's level before any
 * formatting, then send the text with "file:line function" as message data. flush polls the
 * facade's backlog. A Session starts the modules and connects on construction. On destruction it
 * flushes, gives the socket a grace period and finishes the modules.
 */
#include "wisp/wisp.Log.h"

#include "cloudlogging/x.CloudLogging.Defaults.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.Defaults.h"
#include "cloudlogging/x.CloudLogging.h"
#include "wisp/wisp.Modules.h"

namespace wisp {
namespace {

// debug maps to xinfo, info to xNormal, warn to xWarn and error to xError. The trailing return
// covers values outside the enumeration.
TLevel ClientLevel(Level level) {
  switch (level) {
    case Level::debug: return xinfo;
    case Level::info: return xNormal;
    case Level::warn: return xWarn;
    case Level::error: return xError;
  }
  return xNormal;
}

// The socket closes without lingering: what it holds when the session ends
// is lost, so it gets a moment to write out what was handed to it.
constexpr auto kSocketGrace = std::chrono::milliseconds(200);

}  // namespace

std::string CallerText(const SourceLocation& where) {
  std::string_view file = where.file_name();
  if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  return fmt::format("{}:{} {}", file, where.line(), where.function_name());
}

Logger::Logger(std::string_view name) : name_(name), client_(NamedLogger(name_)) {}

// The demangled buffer is released with std::free through unique_ptr. A non-zero status falls back
// to the raw name.
std::string Logger::TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

bool Logger::enabled(Level level) const {
  const TgoLogLevel wire = ToCloudLevel(ClientLevel(level));
  // write itself checks only the client's Allows. The facade level is tested here, which the
  // format functions call first.
  return client_->Allows(wire) && wire >= CloudLog::LogLevel();
}

void Logger::write(Level level, std::string_view text, const SourceLocation& where) const {
  if (!client_->Allows(ToCloudLevel(ClientLevel(level)))) return;
  const std::string caller = CallerText(where);
  client_->SendText(std::string(text), ClientLevel(level),
                    std::vector<std::uint8_t>(caller.begin(), caller.end()));
}

// Polls every 5 ms. An empty backlog returns true at once, even with a zero wait.
bool flush(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (CloudLog::LoggerBacklog() == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Session::Session(const StartOptions& options) : flushWait_(options.flushWait) {
  StartModules();
  if (!options.brokerKey.empty()) CloudLog::SetBrokerKey(options.brokerKey);
  const TBrokerAddress broker = DefaultBrokerAddress();
  // An empty host and a port of 0 fall back to the default address independently of each other.
  logtest->Init(options.host.empty() ? broker.Host : options.host, options.service,
                options.port == 0 ? broker.Port : options.port);
}

Session::~Session() {
  // The flush result is ignored. The grace sleep comes before FinishModules because the socket
  // drops what it still holds.
  if (CloudLog::Logger()) {
    flush(flushWait_);
    std::this_thread::sleep_for(kSocketGrace);
  }
  FinishModules();
}

// Copying is deleted, so this relies on guaranteed elision of the returned temporary, and the
// destructor runs once.
Session start(const StartOptions& options) { return Session(options); }

}  // namespace wisp
