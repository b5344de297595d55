#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "tools/wisp-broker/HttpLimits.h"

namespace wisp::broker {

// A cpp-httplib server whose connections are taken in by one thread that
// reads each request's line and headers under THttpLimits, so that a slow or
// endless sender holds no worker. A request whose headers are whole is served
// on a worker: GETs of AStreamPath (long-lived streams) on threads of their
// own, at most MaxStreams at once, everything else on a pool of Workers. A
// connection is kept for the next request only when its request was read
// exactly to its end. The refusals made before the routes see a request
// (400, 408, 413, 431, 503) carry AHeaders, as every routed response does.
class THttpFrontServer : public httplib::Server {
 public:
  THttpFrontServer(const THttpLimits& ALimits, const std::string& AStreamPath,
                   const httplib::Headers& AHeaders);
  ~THttpFrontServer() override;
  THttpFrontServer(const THttpFrontServer&) = delete;
  THttpFrontServer& operator=(const THttpFrontServer&) = delete;

  // bind_to_port with room for a burst of connections: the library's own
  // backlog of 5 drops a page's parallel connects, and each retry costs the
  // client a second.
  bool Bind(const std::string& AHost, int APort);
  // After stop() and once listen_after_bind() has returned: closes every
  // connection and joins the threads.
  void Shut();

 private:
  class TFront;

  // Called for each accepted connection on the listening thread: hands it
  // to the front.
  bool process_and_close_socket(socket_t ASocket) override;
  // One request on a connection whose headers were read ahead.
  bool Serve(httplib::Stream& AStream, bool& AClosed);

  std::unique_ptr<TFront> FFront;
};

}  // namespace wisp::broker
