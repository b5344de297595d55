#pragma once

#include <memory>
#include <string>

#include "tools/wisp-broker/ClientTable.h"
#include "tools/wisp-broker/Console.h"
#include "tools/wisp-broker/HttpLimits.h"
#include "tools/wisp-broker/ViewerHub.h"

namespace wisp::broker {

inline constexpr const char* DEFAULT_HTTP_ADDRESS = "127.0.0.1:7338";

struct TViewerSettings {
  std::string Host = "127.0.0.1";
  int Port = 7338;
  // When set, every request must carry it (header X-Wisp-Token or parameter
  // token), or the session cookie the page gets when opened with ?token=.
  std::string Token;
  // The log store for history searches; empty when the broker keeps none.
  std::string Database;
  THttpLimits Limits;
};

// "ADDRESS:PORT" ("[::1]:PORT" for IPv6); false with AError when it is none.
bool ParseHttpAddress(const std::string& AText, std::string& AHost, int& APort,
                      std::string& AError);
// 127.x.x.x, ::1 and localhost.
bool IsLoopbackHost(const std::string& AHost);

// 64 hex digits from the kernel's random source: session ids, and the
// viewer's token when none was given.
std::string RandomSecret();

// The web viewer's HTTP server: the page, the live stream of records (Server-
// Sent Events), history from the log store, the clients, and commands to them
// with their replies. Runs on threads of its own.
class TViewerServer {
 public:
  TViewerServer(const TViewerSettings& ASettings, TViewerHub& AHub, const TClientTable& AClients,
                ICommandSender& ASender);
  ~TViewerServer();
  TViewerServer(const TViewerServer&) = delete;
  TViewerServer& operator=(const TViewerServer&) = delete;

  // Binds and starts serving; false with AError when the address cannot be bound.
  bool Start(std::string& AError);
  void Stop();
  // "http://HOST:PORT/".
  std::string Url() const;

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace wisp::broker
