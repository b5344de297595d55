/*
 * Wraps one native ZeroMQ message per frame: the constructors copy caller bytes into it, the
 * accessors read it back through zmq_msg_data and zmq_msg_size, and the conversions check the size
 * before decoding.
 */
#include "mq/ZMQ.Frame.h"

#include <cstring>

#include "mq/ZMQ.Error.h"
#include "rtl/Convert.h"

namespace wisp {

namespace {

[[noreturn]] void UnexpectedFrame() { throw EZMQError("Unexpected frame in ZMQ message."); }

}  // namespace

TZFrame::TZFrame() : FMsg{} { ZMQAPI().zmq_msg_init(&FMsg); }

TZFrame::TZFrame(const void* AData, int ASize) : FMsg{} {
  // No native buffer is sized for an empty frame, so AData is not read here and may be null.
  if (ASize <= 0) {
    ZMQAPI().zmq_msg_init(&FMsg);
    return;
  }
  // A native allocation failure is reported as std::bad_alloc.
  if (ZMQAPI().zmq_msg_init_size(&FMsg, size_t(ASize)) != 0) throw std::bad_alloc();
  std::memcpy(ZMQAPI().zmq_msg_data(&FMsg), AData, size_t(ASize));
}

TZFrame::TZFrame(const std::vector<uint8_t>& AData) : TZFrame(AData.data(), int(AData.size())) {}

TZFrame::TZFrame(std::string_view AText) : TZFrame(AText.data(), int(AText.size())) {}

TZFrame::~TZFrame() { ZMQAPI().zmq_msg_close(&FMsg); }

PZFrame TZFrame::Clone() const { return Create(Data(), int(Size())); }

bool TZFrame::Equals(const TZFrame* AOther) const {
  if (AOther == nullptr || AOther->Size() != Size()) return false;
  // Two empty frames are equal without calling memcmp.
  return Size() == 0 || std::memcmp(Data(), AOther->Data(), Size()) == 0;
}

const uint8_t* TZFrame::Data() const {
  // zmq_msg_data takes a non-const message, hence the cast; the bytes are only read.
  return static_cast<const uint8_t*>(ZMQAPI().zmq_msg_data(const_cast<TZNativeMsg*>(&FMsg)));
}

uint8_t* TZFrame::Data() { return static_cast<uint8_t*>(ZMQAPI().zmq_msg_data(&FMsg)); }

size_t TZFrame::Size() const { return ZMQAPI().zmq_msg_size(&FMsg); }

std::vector<uint8_t> TZFrame::ToBytes() const {
  const uint8_t* data = Data();
  return std::vector<uint8_t>(data, data + Size());
}

std::string TZFrame::ToHexString() const {
  return rtl::BytesToHex(std::string_view(reinterpret_cast<const char*>(Data()), Size()));
}

int32_t TZFrame::AsInteger() const {
  if (Size() > 4) UnexpectedFrame();
  uint32_t value = 0;
  const uint8_t* data = Data();
  // Byte i lands at bits 8*i: bytes 01 02 give 0x0201 = 513. Four bytes with the top bit set come
  // out negative.
  for (size_t i = 0; i < Size(); ++i) value |= uint32_t(data[i]) << (8 * i);
  return int32_t(value);
}

float TZFrame::AsSingle() const {
  if (Size() != 4) UnexpectedFrame();
  float value;
  // memcpy reads the raw bytes in host order without needing the buffer aligned.
  std::memcpy(&value, Data(), 4);
  return value;
}

double TZFrame::AsDouble() const {
  if (Size() != 8) UnexpectedFrame();
  double value;
  std::memcpy(&value, Data(), 8);
  return value;
}

std::string TZFrame::AsString() const {
  return std::string(reinterpret_cast<const char*>(Data()), Size());
}

}  // namespace wisp
