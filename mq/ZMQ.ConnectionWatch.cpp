#include "mq/ZMQ.ConnectionWatch.h"

#include <atomic>
#include <cstring>
#include <string>
#include <zmq.h>

#include "mq/ZMQ.API.h"

namespace wisp {

namespace {

constexpr int HandshakeEvents = ZMQ_EVENT_HANDSHAKE_SUCCEEDED |
                                ZMQ_EVENT_HANDSHAKE_FAILED_NO_DETAIL |
                                ZMQ_EVENT_HANDSHAKE_FAILED_PROTOCOL |
                                ZMQ_EVENT_HANDSHAKE_FAILED_AUTH;
constexpr int WatchedEvents = ZMQ_EVENT_CONNECTED | ZMQ_EVENT_CONNECT_DELAYED |
                              ZMQ_EVENT_CONNECT_RETRIED | ZMQ_EVENT_DISCONNECTED |
                              HandshakeEvents;

// Every watch reports to an endpoint of its own: a stopped monitor may hold
// its name a little longer.
std::string NextEndpoint() {
  static std::atomic<uint64_t> count{0};
  return "inproc://wisp-connection-watch-" + std::to_string(++count);
}

// One frame into ABuffer (cut to its size); -1 when none is waiting.
int ReceiveFrame(void* AHandle, void* ABuffer, size_t ASize, bool& AMore) {
  const auto& api = ZMQAPI();
  TZNativeMsg msg{};
  api.zmq_msg_init(&msg);
  const int size = api.zmq_recvmsg(AHandle, &msg, ZMQ_DONTWAIT);
  if (size >= 0) std::memcpy(ABuffer, api.zmq_msg_data(&msg), std::min(size_t(size), ASize));
  api.zmq_msg_close(&msg);
  int more = 0;
  size_t moreSize = sizeof(more);
  AMore = size >= 0 && api.zmq_getsockopt(AHandle, ZMQ_RCVMORE, &more, &moreSize) == 0 && more;
  return size;
}

}  // namespace

void TZConnectionWatch::Start(TZContext* AContext, TZSocket& ASocket) {
  FLostAt.reset();
  FHandshake = THandshake::None;
  const std::string endpoint = NextEndpoint();
  if (ZMQAPI().zmq_socket_monitor(ASocket.Handle(), endpoint.c_str(), WatchedEvents) != 0)
    return;
  FEvents = TZSocket(AContext, TZSocketType::Pair);
  if (!FEvents.Connect(endpoint)) Stop(AContext, ASocket);
}

void TZConnectionWatch::Stop(TZContext* AContext, TZSocket& ASocket) {
  // Sockets that were never watched (a broker's bound one) need nothing.
  if (FEvents.IsOpen() && ASocket.IsOpen())
    ZMQAPI().zmq_socket_monitor(ASocket.Handle(), nullptr, 0);
  FEvents.Free(AContext);
  FLostAt.reset();
}

void TZConnectionWatch::ReadEvents() {
  if (!FEvents.IsOpen()) return;
  for (;;) {
    // An event: 2 bytes of event number and 4 of value, then the address.
    uint8_t head[6] = {};
    bool more = false;
    const int size = ReceiveFrame(FEvents.Handle(), head, sizeof(head), more);
    if (size < 0) return;
    char address[256];
    while (more) ReceiveFrame(FEvents.Handle(), address, sizeof(address), more);
    if (size != int(sizeof(head))) continue;
    uint16_t event;
    std::memcpy(&event, head, sizeof(event));
    if (event & HandshakeEvents) {
      FHandshake = event == ZMQ_EVENT_HANDSHAKE_SUCCEEDED ? THandshake::Succeeded
                                                           : THandshake::Failed;
    } else if (event == ZMQ_EVENT_DISCONNECTED) {
      // A Curve server that cannot read our greeting (it has another key)
      // closes the connection without a word.
      if (FHandshake == THandshake::Running) FHandshake = THandshake::Failed;
      if (!FLostAt) FLostAt = std::chrono::steady_clock::now();
    } else {
      if (event == ZMQ_EVENT_CONNECTED && FHandshake != THandshake::Failed)
        FHandshake = THandshake::Running;
      FLostAt.reset();
    }
  }
}

bool TZConnectionWatch::GivenUp(std::chrono::milliseconds AGrace) const {
  return FLostAt && std::chrono::steady_clock::now() - *FLostAt > AGrace;
}

}  // namespace wisp
