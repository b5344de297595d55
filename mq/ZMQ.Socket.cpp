/*
 * Wraps a libzmq socket handle, reached through the ZMQAPI() function table, with bind, connect,
 * poll, option setters and framed send and receive. Each message Send or TrySend puts out is
 * followed by a 4-byte checksum frame, a TMurmurHash2A over the frames after any Router routing
 * frame. Receive collects the frames of one message, applies the per-message limit from
 * SetMaxMessageSize, and passes them to Checked, which strips and verifies that last frame. Send,
 * TrySend and Checked all ask SkipsRoutingFrame, so sender and receiver hash the same frames.
 */
#include "mq/ZMQ.Socket.h"

#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <zmq.h>

#include "mq/ZMQ.API.h"
#include "mq/ZMQ.Checksum.h"
#include "mq/ZMQ.Error.h"

namespace wisp {

namespace {

constexpr int FIRST_DYNAMIC_PORT = 49152;
constexpr int LAST_PORT = 65535;
constexpr size_t CURVE_KEY_TEXT_SIZE = 40;

// The option reads exactly 40 bytes: a shorter text would be read past its
// end, a longer one silently cut. Keys come from callers and files, so this
// holds in release builds too.
void CheckCurveKeyText(const std::string& AKey) {
  if (AKey.size() != CURVE_KEY_TEXT_SIZE)
    throw EZMQError("Curve key text must be 40 characters of Z85, not " +
                    std::to_string(AKey.size()) + ".");
}

// Sends ASize bytes at AData as one frame (copied into a native message).
bool SendBytes(void* AHandle, const void* AData, size_t ASize, int AFlags) {
  const auto& api = ZMQAPI();
  TZNativeMsg msg{};
  if (api.zmq_msg_init_size(&msg, ASize) != 0) return false;
  if (ASize > 0) std::memcpy(api.zmq_msg_data(&msg), AData, ASize);
  // On success libzmq takes over the message, so it is closed only on failure; errno is saved
  // around the close so the close cannot change what the caller reads.
  if (api.zmq_sendmsg(AHandle, &msg, AFlags) >= 0) return true;
  const int error = errno;  // the caller tells a full socket by it
  api.zmq_msg_close(&msg);
  errno = error;
  return false;
}

// The checksum frame that ends every message: 4 bytes, little-endian.
bool SendChecksum(void* AHandle, uint32_t ASum) {
  // For example, ASum 0x11223344 goes out as the bytes 44 33 22 11. It is sent with flags 0, so it
  // is the frame that ends the message.
  const uint8_t bytes[4] = {uint8_t(ASum), uint8_t(ASum >> 8), uint8_t(ASum >> 16),
                            uint8_t(ASum >> 24)};
  return SendBytes(AHandle, bytes, sizeof(bytes), 0);
}

}  // namespace

TZSocket::TZSocket(TZContext* AContext, TZSocketType AType) : FSocketType(AType) {
  // A null context leaves FHandle null, so the check below throws for it as well as for a failed
  // create.
  if (AContext != nullptr) FHandle = AContext->CreateSocket(int(AType));
  if (FHandle == nullptr) throw EZMQError("Error creating ZMQ socket.");
}

// The source's handle is nulled, so the moved-from socket reports closed and Free on it returns
// early.
TZSocket& TZSocket::operator=(TZSocket&& AOther) noexcept {
  FHandle = AOther.FHandle;
  FSocketType = AOther.FSocketType;
  FMaxMessageSize = AOther.FMaxMessageSize;
  FLastOversized = AOther.FLastOversized;
  AOther.FHandle = nullptr;
  return *this;
}

void TZSocket::Free(TZContext* AContext) {
  assert(AContext != nullptr);
  if (FHandle == nullptr) return;
  AContext->CloseSocket(FHandle);
  FHandle = nullptr;
}

int TZSocket::Bind(const std::string& AEndpoint) {
  const auto& api = ZMQAPI();
  if (AEndpoint.size() > 2 && AEndpoint.ends_with(":*")) {
    std::string prefix = AEndpoint.substr(0, AEndpoint.size() - 1);
    for (int port = FIRST_DYNAMIC_PORT; port <= LAST_PORT; ++port)
      if (api.zmq_bind(FHandle, (prefix + std::to_string(port)).c_str()) == 0) return port;
    return -1;
  }
  if (api.zmq_bind(FHandle, AEndpoint.c_str()) != 0) return -1;
  size_t colon = AEndpoint.rfind(':');
  if (colon == std::string::npos) return 0;
  int port = 0;
  const char* first = AEndpoint.data() + colon + 1;
  const char* last = AEndpoint.data() + AEndpoint.size();
  auto [end, error] = std::from_chars(first, last, port);
  return (error == std::errc() && end == last) ? port : 0;
}

bool TZSocket::Unbind(const std::string& AEndpoint) {
  return ZMQAPI().zmq_unbind(FHandle, AEndpoint.c_str()) == 0;
}

bool TZSocket::Connect(const std::string& AEndpoint) {
  return ZMQAPI().zmq_connect(FHandle, AEndpoint.c_str()) == 0;
}

bool TZSocket::Disconnect(const std::string& AEndpoint) {
  if (FHandle == nullptr) return false;
  return ZMQAPI().zmq_disconnect(FHandle, AEndpoint.c_str()) == 0;
}

TZPollResult TZSocket::Poll(short AEvents, int ATimeoutMs) {
  // A null socket in a poll item means "poll file descriptor 0" to libzmq.
  if (FHandle == nullptr) return TZPollResult::PollError;
  zmq_pollitem_t item{};
  item.socket = FHandle;
  item.events = AEvents;
  if (ZMQAPI().zmq_poll(&item, 1, ATimeoutMs) < 0) return TZPollResult::PollError;
  return (item.revents & AEvents) != 0 ? TZPollResult::PollAvailable : TZPollResult::PollTimeout;
}

bool TZSocket::SkipsRoutingFrame(TZSocketType AType, size_t ACount) {
  // The count excludes the checksum frame on both ends, so a Router message of a single frame is
  // hashed whole.
  return AType == TZSocketType::Router && ACount > 1;
}

bool TZSocket::Send(PZMessage& AMessage) {
  PZMessage message = std::move(AMessage);
  if (FHandle == nullptr || !message || message->Count() == 0) return false;
  int count = message->Count();

  TMurmurHash2A hash;
  // Walks indices from count-1 down to 0, leaving out index count-1 on a Router with more than one
  // frame. Checked hashes in wire order from the first non-routing frame, so this walk must cover
  // the same bytes in the same order.
  for (int i = count - 1 - (SkipsRoutingFrame(FSocketType, size_t(count)) ? 1 : 0); i >= 0; --i) {
    TZFrame* frame = message->Frame(i);
    hash.Add(frame->Data(), frame->Size());
  }

  const auto& api = ZMQAPI();
  while (message->Count() > 0) {
    PZFrame frame = message->Pop();
    // Sent without ZMQ_DONTWAIT, so a full queue blocks here; the checksum frame, sent without
    // ZMQ_SNDMORE, closes the message.
    if (api.zmq_sendmsg(FHandle, frame->Native(), ZMQ_SNDMORE) < 0) return false;
  }
  return SendChecksum(FHandle, hash.Finish());
}

TZSendResult TZSocket::TrySend(const TZPackedMessage& AMessage) {
  const int count = AMessage.Count();
  if (FHandle == nullptr || count == 0) return TZSendResult::Failed;
  // For a Router message [id, header, body], firstHashed is 1: header and body are hashed, id is
  // not.
  const int firstHashed = SkipsRoutingFrame(FSocketType, size_t(count)) ? 1 : 0;
  TMurmurHash2A hash;
  int index = 0;
  AMessage.ForEachFrame([&](const uint8_t* AData, size_t ASize) {
    if (index++ >= firstHashed) hash.Add(AData, ASize);
  });

  // Only the first frame may find the socket full: once it is taken, the
  // rest of the message goes into the same pipe.
  TZSendResult result = TZSendResult::Sent;
  index = 0;
  AMessage.ForEachFrame([&](const uint8_t* AData, size_t ASize) {
    if (result != TZSendResult::Sent) return;
    const bool first = index++ == 0;
    if (SendBytes(FHandle, AData, ASize, ZMQ_SNDMORE | (first ? ZMQ_DONTWAIT : 0))) return;
    result = first && errno == EAGAIN ? TZSendResult::WouldBlock : TZSendResult::Failed;
  });
  if (result != TZSendResult::Sent) return result;
  return SendChecksum(FHandle, hash.Finish()) ? TZSendResult::Sent : TZSendResult::Failed;
}

PZMessage TZSocket::Receive() {
  if (FHandle == nullptr) return nullptr;
  const auto& api = ZMQAPI();
  FLastOversized = false;
  std::vector<PZFrame> frames;
  uint64_t total = 0;
  std::string userId;
  for (;;) {
    PZFrame frame = TZFrame::Create();
    if (api.zmq_recvmsg(FHandle, frame->Native(), 0) < 0) return nullptr;
    if (userId.empty() && !FLastOversized) {
      // Set by the security handshake (ZAP) on the frames of the connection
      // (a Router's routing frame, made by the socket, has none).
      const char* id = api.zmq_msg_gets(frame->Native(), "User-Id");
      if (id != nullptr) userId = id;
    }
    total += frame->Size();
    // With a limit of 100 and frames of 60 and 50 bytes, total reaches 110 at the second frame:
    // the first is dropped, the second never stored, and the loop keeps reading until RCVMORE is
    // 0, so the next Receive starts on a new message.
    if (FMaxMessageSize >= 0 && total > uint64_t(FMaxMessageSize) && !FLastOversized) {
      // Past the size: what came is let go, and so is each frame still to come.
      FLastOversized = true;
      frames.clear();
    }
    if (!FLastOversized) frames.push_back(std::move(frame));
    int more = 0;
    size_t size = sizeof(more);
    if (api.zmq_getsockopt(FHandle, ZMQ_RCVMORE, &more, &size) != 0) return nullptr;
    if (more == 0) break;
  }
  if (FLastOversized) return nullptr;

  // userId is attached only once the checksum passes; it stays empty when no frame carried one.
  PZMessage message = Checked(frames, FSocketType);
  if (message) message->SetUserId(std::move(userId));
  return message;
}

PZMessage TZSocket::Checked(std::vector<PZFrame>& AFrames, TZSocketType AType) {
  std::vector<PZFrame> frames = std::move(AFrames);
  AFrames.clear();
  if (frames.empty()) return nullptr;
  // The last wire frame is the checksum, so a one-frame message hashes nothing and its only frame
  // must match the empty hash.
  PZFrame checksum = std::move(frames.back());
  frames.pop_back();
  if (checksum->Size() != 4) return nullptr;
  TMurmurHash2A hash;
  // The Router skip is decided on the count without the checksum, as in Send: [id, body, sum]
  // hashes body only, [body, sum] hashes body too.
  for (size_t i = SkipsRoutingFrame(AType, frames.size()) ? 1 : 0; i < frames.size(); ++i)
    hash.Add(frames[i]->Data(), frames[i]->Size());
  if (uint32_t(checksum->AsInteger()) != hash.Finish()) return nullptr;

  PZMessage message = TZMessage::Create();
  message->AdoptWireOrder(frames);
  return message;
}

void TZSocket::SetOption(int AOption, const void* AValue, size_t ASize) {
  ZMQAPI().zmq_setsockopt(FHandle, AOption, AValue, ASize);
}

void TZSocket::SetCurvePublicKey(const std::string& AKey) {
  CheckCurveKeyText(AKey);
  // Exactly 40 bytes are passed, the length just enforced; the binary overloads pass the 32 bytes
  // of a TZCurveKey.
  SetOption(ZMQ_CURVE_PUBLICKEY, AKey.data(), CURVE_KEY_TEXT_SIZE);
}

void TZSocket::SetCurvePublicKey(const TZCurveKey& AKey) {
  SetOption(ZMQ_CURVE_PUBLICKEY, AKey.data(), AKey.size());
}

void TZSocket::SetCurveSecretKey(const std::string& AKey) {
  CheckCurveKeyText(AKey);
  SetOption(ZMQ_CURVE_SECRETKEY, AKey.data(), CURVE_KEY_TEXT_SIZE);
}

void TZSocket::SetCurveSecretKey(const TZCurveKey& AKey) {
  SetOption(ZMQ_CURVE_SECRETKEY, AKey.data(), AKey.size());
}

void TZSocket::SetCurveServerKey(const std::string& AKey) {
  CheckCurveKeyText(AKey);
  SetOption(ZMQ_CURVE_SERVERKEY, AKey.data(), CURVE_KEY_TEXT_SIZE);
}

void TZSocket::SetCurveServerKey(const TZCurveKey& AKey) {
  SetOption(ZMQ_CURVE_SERVERKEY, AKey.data(), AKey.size());
}

void TZSocket::SetCurveServer(bool AValue) {
  int value = AValue ? 1 : 0;
  SetOption(ZMQ_CURVE_SERVER, &value, sizeof(value));
}

void TZSocket::SetLinger(int AValue) { SetOption(ZMQ_LINGER, &AValue, sizeof(AValue)); }

void TZSocket::SetImmediate(bool AValue) {
  const int value = AValue ? 1 : 0;
  SetOption(ZMQ_IMMEDIATE, &value, sizeof(value));
}

void TZSocket::SetMaxMessageSize(int64_t AValue) {
  FMaxMessageSize = AValue;
  // Kept in FMaxMessageSize for Receive's per-message total, and passed to libzmq as the 64-bit
  // value ZMQ_MAXMSGSIZE takes.
  SetOption(ZMQ_MAXMSGSIZE, &AValue, sizeof(AValue));
}

}  // namespace wisp
