// Log-record throughput on one thread over loopback TCP: our path (encode,
// frame, checksum, send; receive, verify, decode) next to raw libzmq moving
// the same bytes.
#include <benchmark/benchmark.h>
#include <zmq.h>

#include <cstring>
#include <string>
#include <vector>

#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "mq/ZMQ.Checksum.h"
#include "mq/ZMQ.h"

namespace {

using namespace wisp;

// All BATCH messages are sent before any is received, so up to 100 messages wait in the socket
// queues at once; the raw test's high-water mark of 10000 stays well above that.
constexpr int BATCH = 100;  // messages in flight per iteration

// The same fixed record is used by every benchmark, with a 100-character text, so encode, checksum
// and transport costs are measured on identical bytes.
TgoLogMessageProtocol TypicalRecord() {
  TgoLogMessageProtocol record;
  record.MessageText = std::string(100, 'm');
  record.Level = TgoLogLevel::FYI;
  record.ProcessId = 4242;
  record.ThreadId = 4243;
  record.AppName = "Fernhollow";
  record.TimeStamp = 45500.5;
  record.LogClass = "TMainForm";
  record.ClientID = 12345.0;
  return record;
}

// The frames of a log message on the wire, without the checksum.
std::vector<std::string> WireFrames() {
  // The payload frame is the protocol-buffer encoding of TypicalRecord, so BM_RawZmqSendReceive
  // sends the same record bytes as the wisp path.
  std::vector<uint8_t> record = rtl::ProtocolBuffer::Encode(TypicalRecord());
  return {"", "\x05", "test", std::string(record.begin(), record.end())};
}

void BM_EncodeLogRecord(benchmark::State& state) {
  TgoLogMessageProtocol record = TypicalRecord();
  // Each iteration builds and returns a new byte vector, so allocation is part of the encoding
  // cost.
  for (auto _ : state) benchmark::DoNotOptimize(rtl::ProtocolBuffer::Encode(record));
}
BENCHMARK(BM_EncodeLogRecord);

void BM_DecodeLogRecord(benchmark::State& state) {
  std::vector<uint8_t> bytes = rtl::ProtocolBuffer::Encode(TypicalRecord());
  TgoLogMessageProtocol record;
  for (auto _ : state) {
    // The same record object is decoded into on every iteration, so the time is that of decoding
    // into an existing record.
    rtl::ProtocolBuffer::Decode(bytes, record);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_DecodeLogRecord);

void BM_Checksum(benchmark::State& state) {
  std::vector<std::string> frames = WireFrames();
  for (auto _ : state) {
    // The frames are hashed in order, the same way BM_RawZmqSendReceive computes its checksum
    // frame.
    TMurmurHash2A hash;
    for (const std::string& frame : frames) hash.Add(frame.data(), frame.size());
    benchmark::DoNotOptimize(hash.Finish());
  }
}
BENCHMARK(BM_Checksum);

void BM_WispSendReceive(benchmark::State& state) {
  TZContext context;
  TZSocket pull(&context, TZSocketType::Pull);
  TZSocket push(&context, TZSocketType::Push);
  // Binding port * lets the system choose a free port, which Bind returns for the connect.
  int port = pull.Bind("tcp://127.0.0.1:*");
  push.Connect("tcp://127.0.0.1:" + std::to_string(port));
  TgoLogMessageProtocol record = TypicalRecord();
  TgoLogMessageProtocol received;
  for (auto _ : state) {
    for (int i = 0; i < BATCH; ++i) {
      PZMessage message = TZMessage::Create();
      message->PushProtocolBuffer(record);
      message->PushString("test");
      message->PushEnum(5, 1);
      message->PushEmptyFrame();
      push.Send(message);
    }
    for (int i = 0; i < BATCH; ++i) {
      PZMessage message = pull.Receive();
      // A failed receive ends the run with an error rather than timing a partial batch.
      if (!message) {
        state.SkipWithError("receive failed");
        return;
      }
      // These three Pop calls take off the other frames before the record is decoded.
      message->Pop();
      message->Pop();
      message->Pop();
      message->PopProtocolBuffer(received);
    }
  }
  state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_WispSendReceive)->UseRealTime();

// The same five frames (checksum precomputed) through plain libzmq calls.
void BM_RawZmqSendReceive(benchmark::State& state) {
  const TZMQApi& api = ZMQAPI();
  void* context = api.zmq_ctx_new();
  void* pull = api.zmq_socket(context, ZMQ_PULL);
  void* push = api.zmq_socket(context, ZMQ_PUSH);
  // The same high-water mark of 10000 is set for sending and receiving on both sockets.
  int hwm = 10000;
  for (void* socket : {pull, push}) {
    api.zmq_setsockopt(socket, ZMQ_SNDHWM, &hwm, sizeof(hwm));
    api.zmq_setsockopt(socket, ZMQ_RCVHWM, &hwm, sizeof(hwm));
  }
  api.zmq_bind(pull, "tcp://127.0.0.1:*");
  char endpoint[256];
  size_t size = sizeof(endpoint);
  // ZMQ_LAST_ENDPOINT returns the bound address with the port actually chosen, which the push
  // socket then connects to.
  api.zmq_getsockopt(pull, ZMQ_LAST_ENDPOINT, endpoint, &size);
  api.zmq_connect(push, endpoint);

  std::vector<std::string> frames = WireFrames();
  TMurmurHash2A hash;
  for (const std::string& frame : frames) hash.Add(frame.data(), frame.size());
  uint32_t sum = hash.Finish();
  // The checksum goes out as a fifth frame of the 4 raw bytes of sum, in host byte order.
  frames.push_back(std::string(reinterpret_cast<const char*>(&sum), 4));

  for (auto _ : state) {
    for (int i = 0; i < BATCH; ++i) {
      for (size_t f = 0; f < frames.size(); ++f) {
        TZNativeMsg msg;
        api.zmq_msg_init_size(&msg, frames[f].size());
        std::memcpy(api.zmq_msg_data(&msg), frames[f].data(), frames[f].size());
        // ZMQ_SNDMORE on every frame but the last keeps the five frames together as one multipart
        // message.
        api.zmq_sendmsg(push, &msg, f + 1 < frames.size() ? ZMQ_SNDMORE : 0);
        api.zmq_msg_close(&msg);
      }
    }
    for (int i = 0; i < BATCH; ++i) {
      // Frames are read until ZMQ_RCVMORE reports 0, so each pass of the outer loop consumes
      // exactly one whole message.
      int more = 1;
      while (more) {
        TZNativeMsg msg;
        api.zmq_msg_init(&msg);
        api.zmq_recvmsg(pull, &msg, 0);
        benchmark::DoNotOptimize(api.zmq_msg_data(&msg));
        api.zmq_msg_close(&msg);
        size_t moreSize = sizeof(more);
        api.zmq_getsockopt(pull, ZMQ_RCVMORE, &more, &moreSize);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * BATCH);
  // A linger of 0 lets close and zmq_ctx_term return without waiting for any unsent messages.
  int linger = 0;
  api.zmq_setsockopt(push, ZMQ_LINGER, &linger, sizeof(linger));
  api.zmq_setsockopt(pull, ZMQ_LINGER, &linger, sizeof(linger));
  api.zmq_close(push);
  api.zmq_close(pull);
  api.zmq_ctx_term(context);
}
BENCHMARK(BM_RawZmqSendReceive)->UseRealTime();

}  // namespace
