/*
 * Loads the ZeroMQ shared library at run time and fills one process-wide table of function
 * pointers from it. InitializeZMQ loads into the file's private table once, ZMQAPI hands that
 * table to callers, and its pointers stay null until loading succeeds. FinalizeZMQ leaves the
 * library and table in place.
 */
#include "mq/ZMQ.API.h"

#include <dlfcn.h>
#include <zmq.h>

#include "rtl/Exception.h"

namespace wisp {

// These checks let TZNativeMsg be passed wherever the library expects a zmq_msg_t, without the
// header including zmq.h.
static_assert(sizeof(zmq_msg_t) == sizeof(TZNativeMsg));
static_assert(alignof(TZNativeMsg) >= alignof(zmq_msg_t));

namespace {

TZMQApi gApi;
void* gHandle = nullptr;

template <class F>
void Resolve(void* AHandle, F& AEntry, const char* AName) {
  void* symbol = dlsym(AHandle, AName);
  // A single missing entry point aborts the whole load, which LoadZMQLibrary then unwinds.
  if (symbol == nullptr) throw rtl::Exception(std::string(AName) + " is not found");
  AEntry = reinterpret_cast<F>(symbol);
}

}  // namespace

void* LoadZMQLibrary(const std::string& AFileName, TZMQApi& AApi) {
  // RTLD_NOW resolves every library symbol at once, and RTLD_LOCAL keeps them out of the global
  // symbol scope.
  void* handle = dlopen(AFileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    throw rtl::Exception("Load " + AFileName +
                         " failed.  You must deploy the library with your module.");
  try {
#define WISP_RESOLVE(name) Resolve(handle, AApi.name, #name)
    WISP_RESOLVE(zmq_ctx_new);
    WISP_RESOLVE(zmq_ctx_term);
    WISP_RESOLVE(zmq_msg_init);
    WISP_RESOLVE(zmq_msg_init_size);
    WISP_RESOLVE(zmq_msg_send);
    WISP_RESOLVE(zmq_msg_recv);
    WISP_RESOLVE(zmq_msg_close);
    WISP_RESOLVE(zmq_msg_data);
    WISP_RESOLVE(zmq_msg_size);
    WISP_RESOLVE(zmq_socket);
    WISP_RESOLVE(zmq_close);
    WISP_RESOLVE(zmq_setsockopt);
    WISP_RESOLVE(zmq_getsockopt);
    WISP_RESOLVE(zmq_bind);
    WISP_RESOLVE(zmq_connect);
    WISP_RESOLVE(zmq_unbind);
    WISP_RESOLVE(zmq_disconnect);
    WISP_RESOLVE(zmq_sendmsg);
    WISP_RESOLVE(zmq_recvmsg);
    WISP_RESOLVE(zmq_poll);
    WISP_RESOLVE(zmq_z85_decode);
    WISP_RESOLVE(zmq_curve_keypair);
    WISP_RESOLVE(zmq_socket_monitor);
    WISP_RESOLVE(zmq_z85_encode);
    WISP_RESOLVE(zmq_msg_gets);
#undef WISP_RESOLVE
  } catch (...) {
    // Pointers already resolved would point into the unloaded library, so the table is cleared
    // before the handle closes.
    AApi = TZMQApi{};
    dlclose(handle);
    throw;
  }
  return handle;
}

void FreeZMQLibrary(void* AHandle) {
  if (AHandle != nullptr) dlclose(AHandle);
}

void InitializeZMQ() {
  // gHandle is set only after a full load, so a call after a failed attempt tries again.
  if (gHandle != nullptr) return;
  gHandle = LoadZMQLibrary(ZMQ_LIBRARY_NAME, gApi);
}

void FinalizeZMQ() {
  // libzmq stays mapped and its entry points stay valid until the process
  // ends: an I/O thread it still runs, or a socket closed by a late static
  // destructor, must never jump into unmapped code or a cleared table.
}

bool ZMQLoaded() { return gHandle != nullptr; }

const TZMQApi& ZMQAPI() { return gApi; }

}  // namespace wisp
