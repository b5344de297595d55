#pragma once

// Test programs log to a broker of their own: before anything starts, the
// default broker (WISP_BROKER) becomes a free loopback port where nothing
// listens, so no test process joins a broker that a person runs on the
// default port. A WISP_BROKER given from outside is kept.
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace wisp::test {

// A loopback port that was free a moment ago, picked by the kernel.
inline int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

// WISP_BROKER (or AName) set to AValue for as long as it lives, then as it was.
class TScopedBroker {
 public:
  explicit TScopedBroker(const std::string& AValue, std::string AName = "WISP_BROKER")
      : FName(std::move(AName)) {
    if (const char* before = ::getenv(FName.c_str())) FBefore = before;
    ::setenv(FName.c_str(), AValue.c_str(), 1);
  }
  ~TScopedBroker() {
    if (FBefore.empty()) ::unsetenv(FName.c_str());
    else ::setenv(FName.c_str(), FBefore.c_str(), 1);
  }
  TScopedBroker(const TScopedBroker&) = delete;
  TScopedBroker& operator=(const TScopedBroker&) = delete;

 private:
  std::string FName;
  std::string FBefore;
};

inline void PointDefaultBrokerAway() {
  ::setenv("WISP_BROKER", ("127.0.0.1:" + std::to_string(FreeLoopbackPort())).c_str(), 0);
}

}  // namespace wisp::test
