/*
 * Serves ZeroMQ authentication requests for one context on a background thread. The constructor
 * binds a REP socket on the ZAP endpoint and starts Run, which polls and hands each ready request
 * to Answer. Answer reads all frames and replies with a status, adding the Z85 public key as user
 * id for admitted Curve clients. The stop flag, set by the destructor, is the only state the two
 * threads share.
 */
#include "mq/ZMQ.Authenticator.h"

#include <string>
#include <vector>
#include <zmq.h>

#include "mq/ZMQ.API.h"

namespace wisp {

namespace {

constexpr const char* ZapEndpoint = "inproc://zeromq.zap.01";
// Run checks the stop flag after each poll timeout, so the destructor's join waits roughly this
// long when the socket is idle.
constexpr long PollMs = 50;

// The frames of one message, raw (a ZAP message has no checksum frame).
std::vector<std::string> ReceiveAll(void* ASocket) {
  const auto& api = ZMQAPI();
  std::vector<std::string> frames;
  for (;;) {
    TZNativeMsg msg{};
    api.zmq_msg_init(&msg);
    if (api.zmq_recvmsg(ASocket, &msg, 0) < 0) {
      api.zmq_msg_close(&msg);
      return {};
    }
    frames.emplace_back(static_cast<const char*>(api.zmq_msg_data(&msg)), api.zmq_msg_size(&msg));
    api.zmq_msg_close(&msg);
    int more = 0;
    size_t size = sizeof(more);
    if (api.zmq_getsockopt(ASocket, ZMQ_RCVMORE, &more, &size) != 0 || !more) return frames;
  }
}

void SendAll(void* ASocket, const std::vector<std::string>& AFrames) {
  const auto& api = ZMQAPI();
  for (size_t i = 0; i < AFrames.size(); ++i) {
    TZNativeMsg msg{};
    api.zmq_msg_init_size(&msg, AFrames[i].size());
    if (!AFrames[i].empty())
      std::copy(AFrames[i].begin(), AFrames[i].end(), static_cast<char*>(api.zmq_msg_data(&msg)));
    // A sent message belongs to the library; only one that failed to go is closed here.
    if (api.zmq_sendmsg(ASocket, &msg, i + 1 < AFrames.size() ? ZMQ_SNDMORE : 0) < 0)
      api.zmq_msg_close(&msg);
  }
}

}  // namespace

TZAuthenticator::TZAuthenticator(TZContext& AContext, TCheck ACheck)
    : FContext(AContext.Shadow()), FCheck(std::move(ACheck)) {
  if (!FContext) return;
  FSocket = TZSocket(FContext.get(), TZSocketType::Rep);
  // Linger 0 lets the socket close at once even with replies still queued.
  FSocket.SetLinger(0);
  // Only one socket per context can hold this endpoint; on failure no thread starts and Running
  // stays false.
  if (FSocket.Bind(ZapEndpoint) == -1) return;
  FThread = std::thread([this] { Run(); });
}

TZAuthenticator::~TZAuthenticator() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
  // The socket is freed only after the thread that uses it has been joined.
  if (FContext) FSocket.Free(FContext.get());
}

void TZAuthenticator::Run() {
  while (!FStop.load()) {
    zmq_pollitem_t item{FSocket.Handle(), 0, ZMQ_POLLIN, 0};
    const int polled = ZMQAPI().zmq_poll(&item, 1, PollMs);
    if (polled < 0) return;
    if (polled > 0) Answer();
  }
}

void TZAuthenticator::Answer() {
  // version, request id, domain, address, routing id, mechanism, credentials
  const std::vector<std::string> request = ReceiveAll(FSocket.Handle());
  if (request.size() < 6) {
    // A REP socket must answer before it can take the next request.
    SendAll(FSocket.Handle(), {"1.0", "", "500", "Malformed request", "", ""});
    return;
  }
  const std::string& id = request[1];
  if (request[5] != "CURVE") {
    SendAll(FSocket.Handle(), {"1.0", id, "200", "OK", "", ""});
    return;
  }
  // Curve credentials are the client's 32-byte binary public key; its Z85 form is 40 characters,
  // plus one for the terminator.
  if (request.size() < 7 || request[6].size() != 32) {
    SendAll(FSocket.Handle(), {"1.0", id, "400", "No key", "", ""});
    return;
  }
  char text[41] = {};
  ZMQAPI().zmq_z85_encode(text, reinterpret_cast<const uint8_t*>(request[6].data()), 32);
  const std::string key(text, 40);
  bool admitted = false;
  try {
    // With no check every Curve client is admitted; a check that throws counts as a rejection.
    admitted = !FCheck || FCheck(key);
  } catch (...) {
    admitted = false;
  }
  if (admitted)
    SendAll(FSocket.Handle(), {"1.0", id, "200", "OK", key, ""});
  else
    SendAll(FSocket.Handle(), {"1.0", id, "400", "Unknown key", "", ""});
}

}  // namespace wisp
