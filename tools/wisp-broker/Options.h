#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/wisp-broker/Limits.h"
#include "tools/wisp-broker/LogStore.h"

namespace wisp::broker {

// This machine only: another one reaches the broker when told so.
inline constexpr const char* DEFAULT_ENDPOINT = "tcp://127.0.0.1:7337";
// The viewer's token when neither --http-token nor --http-token-file gives it.
inline constexpr const char* HTTP_TOKEN_VARIABLE = "WISP_HTTP_TOKEN";

// What the command line asked for.
struct TBrokerOptions {
  std::string Endpoint = DEFAULT_ENDPOINT;
  // The log store; empty with --no-db.
  std::string Database = DEFAULT_DB_FILE;
  int KeepDays = 0;    // 0: no limit
  int64_t KeepMB = 0;  // 0: no limit
  // The web viewer; HttpHost empty with --no-http.
  std::string HttpHost = "127.0.0.1";
  int HttpPort = 7338;
  std::string HttpToken;
  bool NoHttpToken = false;  // --no-http-token: the viewer takes no token
  bool HttpTokenMade = false;  // none was given: a random one was made  // from --http-token, --http-token-file or the environment
  // --query: search the store, print and exit.
  bool Query = false;
  std::string QueryTerms;
  bool ShowHelp = false;
  bool Stats = false;  // a line a second: messages and bytes per client
  bool Quiet = false;  // no line per log record
  // The link: Curve with the certificate in DataFolder; AllowFolder (not
  // empty) admits only the clients whose key has a file there.
  bool Curve = false;
  std::string DataFolder;  // empty: DefaultDataFolder()
  std::string AllowFolder;
  bool AllowPlain = false;  // a plain link on an endpoint other machines reach
  bool PrintKey = false;    // print the public key and exit
  // One message, all its frames, and so also one frame.
  int64_t MaxMessageBytes = DefaultMaxMessageBytes;
  // Empty when the arguments were understood.
  std::string Error;
};

// Reads the arguments after the program name.
TBrokerOptions ParseOptions(const std::vector<std::string>& AArgs);

// The text of --help: usage, options and the console commands.
std::string UsageText();

}  // namespace wisp::broker
