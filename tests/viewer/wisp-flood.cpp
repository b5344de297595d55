// wisp-flood ENDPOINT RATE SECONDS: a client made with raw libzmq calls that
// sends RATE log records a second for SECONDS to the broker at ENDPOINT, for
// the viewer's load test. Prints how many it sent.
// wisp-flood ENDPOINT text TEXT [LEVEL [TEXT LEVEL]...]: sends one message
// with each text, a Warning unless LEVEL (the number on the wire) says
// otherwise, in order on one connection.
#include <zmq.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "mq/ZMQ.Checksum.h"
#include "rtl/DateTime.h"

namespace {

void SendRequest(void* ASocket, const std::string& AService, const std::string& APayload) {
  wisp::TMurmurHash2A hash;
  const std::string body = "\x05" + AService + APayload;
  hash.Add(body.data(), body.size());
  const uint32_t sum = hash.Finish();
  char le[4];
  std::memcpy(le, &sum, 4);
  zmq_send(ASocket, "", 0, ZMQ_SNDMORE);
  zmq_send(ASocket, "\x05", 1, ZMQ_SNDMORE);
  zmq_send(ASocket, AService.data(), AService.size(), ZMQ_SNDMORE);
  zmq_send(ASocket, APayload.data(), APayload.size(), ZMQ_SNDMORE);
  zmq_send(ASocket, le, 4, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool texts = argc >= 4 && std::strcmp(argv[2], "text") == 0;
  if (texts ? argc > 5 && argc % 2 == 0 : argc != 4) {
    std::fprintf(stderr,
                 "usage: wisp-flood ENDPOINT RATE SECONDS | ENDPOINT text TEXT [LEVEL [TEXT LEVEL]...]\n");
    return 2;
  }
  void* context = zmq_ctx_new();
  void* socket = zmq_socket(context, ZMQ_DEALER);
  int hwm = 0;
  zmq_setsockopt(socket, ZMQ_SNDHWM, &hwm, sizeof(hwm));
  zmq_connect(socket, argv[1]);

  wisp::TgoLogMessageProtocol record;
  record.ProcessId = 9999;
  record.ThreadId = 1;
  record.AppName = "flood";
  record.ClientID = 46000.5 + 9999;
  const auto send = [&] {
    record.TimeStamp = rtl::Now();
    const auto payload = rtl::ProtocolBuffer::Encode(record);
    SendRequest(socket, "flood", std::string(payload.begin(), payload.end()));
  };
  long long sent = 0;
  if (texts) {
    record.LogClass = "TText";
    for (int i = 3; i < argc; i += 2, ++sent) {
      record.MessageText = argv[i];
      record.Level = i + 1 < argc ? static_cast<wisp::TgoLogLevel>(std::stoi(argv[i + 1]))
                                  : wisp::TgoLogLevel::Warning;
      send();
    }
  } else {
    const int rate = std::stoi(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(std::stod(argv[3]));
    // Paced in 5 ms steps: the rate holds on average without a busy loop.
    for (auto step = start; step < end; step += std::chrono::milliseconds(5)) {
      const long long due = static_cast<long long>(
          std::chrono::duration<double>(step - start).count() * rate) + (rate + 199) / 200;
      for (; sent < due; ++sent) {
        record.MessageText = "flood message " + std::to_string(sent);
        record.Level = static_cast<wisp::TgoLogLevel>(sent % 4);
        record.LogClass = "TFlood" + std::to_string(sent % 8);
        send();
      }
      std::this_thread::sleep_until(step + std::chrono::milliseconds(5));
    }
  }
  std::printf("sent %lld\n", sent);
  int linger = 5000;
  zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof(linger));
  zmq_close(socket);
  zmq_ctx_term(context);
  return 0;
}
