#pragma once

#include <string>
#include <vector>

namespace wisp::broker {

inline constexpr const char* DEFAULT_ENDPOINT = "tcp://*:7337";

// What the command line asked for.
struct TBrokerOptions {
  std::string Endpoint = DEFAULT_ENDPOINT;
  bool ShowHelp = false;
  bool Stats = false;  // a line a second: messages and bytes per client
  bool Quiet = false;  // no line per log record
  // Empty when the arguments were understood.
  std::string Error;
};

// Reads the arguments after the program name.
TBrokerOptions ParseOptions(const std::vector<std::string>& AArgs);

// The text of --help: usage, options and the console commands.
std::string UsageText();

}  // namespace wisp::broker
