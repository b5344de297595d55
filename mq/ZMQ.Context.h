#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace wisp {

class TZSocket;

// Owns one native ZeroMQ context, created on the first socket, and every
// socket made through it that is still open. Safe to use from several
// threads; each socket belongs to one thread.
class TZContext {
 public:
  TZContext() = default;
  // Closes every socket still open (last first, linger 0), then terminates
  // the native context unless this is a shadow.
  ~TZContext();
  TZContext(const TZContext&) = delete;
  TZContext& operator=(const TZContext&) = delete;

  // A context sharing this one's native context without terminating it (for
  // inproc endpoints across threads); null when no native context can be
  // created. This context must outlive the shadow.
  std::unique_ptr<TZContext> Shadow();

  bool IsShadow() const { return FIsShadow; }
  // Number of sockets currently open through this context.
  int SocketCount();

 private:
  friend class TZSocket;
  void EnsureContext();
  void* CreateSocket(int AType);
  void CloseSocket(void* AHandle);

  void* FContext = nullptr;
  std::mutex FLock;
  std::vector<void*> FSockets;
  bool FIsShadow = false;
};

}  // namespace wisp
