/*
 * A raw libzmq peer for tests, plus helpers that build a checksum by hand. ReferenceMurmur2A
 * hashes a whole string in one pass. LE32 turns the 32-bit result into four little-endian bytes,
 * so a test can compare frames byte for byte. RawPeer owns its own context and one socket of the
 * given type. It connects or binds, then sends and receives multipart messages as vectors of
 * frames. Sends and receives time out after 5000 ms and linger is 0, so a silent peer or a close
 * never hangs a test.
 */
#pragma once

// A peer made with plain libzmq calls, so the wire format is checked against
// something other than our own wrapper.
#include <zmq.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace wisp::test {

using Frames = std::vector<std::string>;

// Reference MurmurHash2A over one contiguous block (seed 0).
inline uint32_t ReferenceMurmur2A(const std::string& AData) {
  const uint32_t m = 0x5BD1E995;
  // mix folds one 32-bit word into h. It is applied to each four-byte block, then to the tail
  // word, then to the total length, always in that order.
  auto mix = [&](uint32_t& h, uint32_t k) {
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
  };
  const auto* data = reinterpret_cast<const uint8_t*>(AData.data());
  size_t len = AData.size();
  uint32_t h = 0;
  while (len >= 4) {
    uint32_t k;
    // memcpy reads the block at any alignment, in host byte order.
    std::memcpy(&k, data, 4);
    mix(h, k);
    data += 4;
    len -= 4;
  }
  uint32_t t = 0;
  // The 0 to 3 leftover bytes are packed low byte first, so a tail of 0x01 0x02 gives t = 0x0201.
  // The tail word is mixed even when it is empty: an empty string mixes t = 0, then length 0.
  for (size_t i = 0; i < len; ++i) t |= uint32_t(data[i]) << (8 * i);
  mix(h, t);
  mix(h, uint32_t(AData.size()));
  // The closing shifts and multiply spread the last mixes over all bits of h.
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

inline std::string LE32(uint32_t AValue) {
  std::string s(4, '\0');
  // For example, 0x01020304 becomes the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) s[i] = char(AValue >> (8 * i));
  return s;
}

class RawPeer {
 public:
  // FContext is declared before FSocket, so it is built first and is ready when zmq_socket needs
  // it. Swapping the declarations would pass an uninitialized context.
  explicit RawPeer(int AType) : FContext(zmq_ctx_new()), FSocket(zmq_socket(FContext, AType)) {
    int timeout = 5000, linger = 0;
    zmq_setsockopt(FSocket, ZMQ_RCVTIMEO, &timeout, sizeof(timeout));
    zmq_setsockopt(FSocket, ZMQ_SNDTIMEO, &timeout, sizeof(timeout));
    zmq_setsockopt(FSocket, ZMQ_LINGER, &linger, sizeof(linger));
  }
  ~RawPeer() {
    // The socket closes before the context ends, because zmq_ctx_term waits for every open socket
    // and would otherwise block.
    zmq_close(FSocket);
    zmq_ctx_term(FContext);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  void Connect(const std::string& AEndpoint) {
    if (zmq_connect(FSocket, AEndpoint.c_str()) != 0) throw std::runtime_error("raw connect");
  }
  // Binds to a free loopback port and returns the endpoint.
  std::string BindAny() {
    // The port "*" lets libzmq pick a free one. ZMQ_LAST_ENDPOINT then reports the concrete
    // endpoint with its port, ready for Connect on another peer.
    if (zmq_bind(FSocket, "tcp://127.0.0.1:*") != 0) throw std::runtime_error("raw bind");
    char endpoint[256];
    size_t size = sizeof(endpoint);
    zmq_getsockopt(FSocket, ZMQ_LAST_ENDPOINT, endpoint, &size);
    return endpoint;
  }
  void Send(const Frames& AFrames) {
    for (size_t i = 0; i < AFrames.size(); ++i) {
      // Every frame but the last carries ZMQ_SNDMORE, so all frames leave as one message. An empty
      // Frames sends nothing.
      int flags = i + 1 < AFrames.size() ? ZMQ_SNDMORE : 0;
      if (zmq_send(FSocket, AFrames[i].data(), AFrames[i].size(), flags) < 0)
        throw std::runtime_error("raw send");
    }
  }
  // One whole message in wire order; throws on time-out.
  Frames Receive() {
    Frames frames;
    int more = 1;
    while (more) {
      zmq_msg_t msg;
      zmq_msg_init(&msg);
      // A failed receive, such as the 5000 ms time-out, still needs the message closed before
      // throwing.
      if (zmq_msg_recv(&msg, FSocket, 0) < 0) {
        zmq_msg_close(&msg);
        throw std::runtime_error("raw receive timed out");
      }
      frames.emplace_back(static_cast<const char*>(zmq_msg_data(&msg)), zmq_msg_size(&msg));
      // The more flag is read before zmq_msg_close, while the message is still valid.
      more = zmq_msg_more(&msg);
      zmq_msg_close(&msg);
    }
    return frames;
  }
  // Raw handles let a test set options or poll directly. They stay owned by the peer and end with
  // it.
  void* Socket() { return FSocket; }
  void* Context() { return FContext; }

 private:
  void* FContext;
  void* FSocket;
};

}  // namespace wisp::test
