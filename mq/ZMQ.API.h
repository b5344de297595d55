#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Run-time binding of the ZeroMQ library. Everything in the message-queue
// layer calls ZeroMQ through ZMQAPI(), never through link-time symbols, so a
// missing library is reported once at start-up instead of by the loader.
namespace wisp {

// The native message is an opaque 64-byte block (zmq_msg_t).
struct TZNativeMsg {
  alignas(8) unsigned char Data[64];
};

struct TZMQApi {
  void* (*zmq_ctx_new)() = nullptr;
  int (*zmq_ctx_term)(void*) = nullptr;
  int (*zmq_msg_init)(TZNativeMsg*) = nullptr;
  int (*zmq_msg_init_size)(TZNativeMsg*, size_t) = nullptr;
  int (*zmq_msg_send)(TZNativeMsg*, void*, int) = nullptr;
  int (*zmq_msg_recv)(TZNativeMsg*, void*, int) = nullptr;
  int (*zmq_msg_close)(TZNativeMsg*) = nullptr;
  void* (*zmq_msg_data)(TZNativeMsg*) = nullptr;
  size_t (*zmq_msg_size)(const TZNativeMsg*) = nullptr;
  void* (*zmq_socket)(void*, int) = nullptr;
  int (*zmq_close)(void*) = nullptr;
  int (*zmq_setsockopt)(void*, int, const void*, size_t) = nullptr;
  int (*zmq_getsockopt)(void*, int, void*, size_t*) = nullptr;
  int (*zmq_bind)(void*, const char*) = nullptr;
  int (*zmq_connect)(void*, const char*) = nullptr;
  int (*zmq_unbind)(void*, const char*) = nullptr;
  int (*zmq_disconnect)(void*, const char*) = nullptr;
  int (*zmq_sendmsg)(void*, TZNativeMsg*, int) = nullptr;
  int (*zmq_recvmsg)(void*, TZNativeMsg*, int) = nullptr;
  int (*zmq_poll)(void*, int, long) = nullptr;
  uint8_t* (*zmq_z85_decode)(uint8_t*, const char*) = nullptr;
  int (*zmq_curve_keypair)(char*, char*) = nullptr;
  int (*zmq_socket_monitor)(void*, const char*, int) = nullptr;
  char* (*zmq_z85_encode)(char*, const uint8_t*, size_t) = nullptr;
  const char* (*zmq_msg_gets)(const TZNativeMsg*, const char*) = nullptr;
};

// The library's file name on this platform.
inline constexpr const char* ZMQ_LIBRARY_NAME = "libzmq.so.5";

// Loads AFileName and resolves every entry point into AApi, in the library's
// documented order. Raises rtl::Exception with "Load %s failed.  You must
// deploy the library with your module." or "%s is not found"; on failure the
// library is released again and AApi is left unusable. Returns the handle.
void* LoadZMQLibrary(const std::string& AFileName, TZMQApi& AApi);
void FreeZMQLibrary(void* AHandle);

// Process-wide binding: start-up step 1 and its shutdown. A second
// InitializeZMQ does nothing; the shutdown keeps the library loaded.
void InitializeZMQ();
void FinalizeZMQ();
bool ZMQLoaded();
const TZMQApi& ZMQAPI();

}  // namespace wisp
