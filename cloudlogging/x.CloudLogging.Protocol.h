#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cloudlogging/x.CloudLogging.Level.h"
#include "rtl/Exception.h"
#include "rtl/ProtocolBuffer.h"
#include "rtl/Value.h"

// The records exchanged with the log broker. Each is one frame of a client
// protocol message, encoded with rtl::ProtocolBuffer::Encode and read back with
// rtl::ProtocolBuffer::Decode (or TZMessage::PushProtocolBuffer/PopProtocolBuffer).
namespace wisp {

// How the broker's viewer aligns a watch value.
enum class TgoWatchAlign : int32_t { Left = 0, Center = 1, Right = 2 };
RTL_ENUM(TgoWatchAlign, "x.CloudLogging.Protocol", Left, Center, Right)

// What the Data field of a log message holds.
inline constexpr int32_t DATA_FORMAT_CONNECTED = -1;    // connection notice, no data
inline constexpr int32_t DATA_FORMAT_TEXT = 0;          // plain text, no data
inline constexpr int32_t DATA_FORMAT_STRING_LIST = 1;   // UTF-8 comma text
inline constexpr int32_t DATA_FORMAT_BINARY = 2;        // the bytes as given
inline constexpr int32_t DATA_FORMAT_OBJECT = 3;        // zlib stream of object JSON

// Broker commands; the reply to a command carries the command as DataFormat.
inline constexpr int32_t LOG_COMMAND_MEMORY_USAGE = -2;  // TgoHandleArray -> TgoLogMemoryUsageProtocol
inline constexpr int32_t LOG_COMMAND_LIVE_WATCHES = -3;  // -> TgoLogLiveWatchesProtocol
inline constexpr int32_t LOG_COMMAND_CUSTOM = -4;        // zlib text -> zlib reply text
inline constexpr int32_t LOG_COMMAND_CLIENT_INFO = -5;   // -> client information text
inline constexpr int32_t LOG_COMMAND_PING = -6;          // -> "AllGood"

// Client to broker: one log message, or the reply to a broker command. S is
// the type of its texts and B of its byte arrays.
template <class S, class B>
struct TgoLogMessageRecord {
  S MessageText;
  TgoLogLevel Level = TgoLogLevel::Info;
  uint32_t ProcessId = 0;
  uint32_t ThreadId = 0;
  S AppName;
  double TimeStamp = 0;  // days since 1899-12-30, local time
  int32_t DataFormat = DATA_FORMAT_TEXT;
  B Data;
  S LogClass;
  double ClientID = 0;
  B MessageData;

  bool operator==(const TgoLogMessageRecord&) const = default;
  static auto Fields() {
    namespace pb = rtl::ProtocolBuffer;
    using R = TgoLogMessageRecord;
    return std::make_tuple(
        pb::String<R, S>{1, &R::MessageText}, pb::SInt<R, TgoLogLevel>{2, &R::Level},
        pb::Fixed32<R>{3, &R::ProcessId}, pb::Fixed32<R>{4, &R::ThreadId},
        pb::String<R, S>{5, &R::AppName}, pb::Double<R>{6, &R::TimeStamp},
        pb::SInt<R, int32_t>{7, &R::DataFormat}, pb::Bytes<R, B>{8, &R::Data},
        pb::String<R, S>{9, &R::LogClass}, pb::Double<R>{10, &R::ClientID},
        pb::Bytes<R, B>{11, &R::MessageData});
  }
};

// The log message as decoded and kept.
using TgoLogMessageProtocol = TgoLogMessageRecord<std::string, std::vector<uint8_t>>;
// The same record over texts and bytes it does not own: a log call encodes
// it without copying them first.
using TgoLogMessageView = TgoLogMessageRecord<std::string_view, std::span<const uint8_t>>;

// Broker to client.
struct TgoLogCommandProtocol {
  int32_t Command = 0;
  std::vector<uint8_t> Args;

  bool operator==(const TgoLogCommandProtocol&) const = default;
  static auto Fields() {
    namespace pb = rtl::ProtocolBuffer;
    using R = TgoLogCommandProtocol;
    return std::make_tuple(pb::SInt<R, int32_t>{1, &R::Command}, pb::Bytes<R>{2, &R::Args});
  }
};

// Object handles the broker asks about (packed on the wire).
struct TgoHandleArray {
  std::vector<uint64_t> Handles;

  bool operator==(const TgoHandleArray&) const = default;
  static auto Fields() {
    using R = TgoHandleArray;
    return std::make_tuple(rtl::ProtocolBuffer::PackedUInt64<R>{1, &R::Handles});
  }
};

struct TgoLiveWatch {
  std::string Name;
  std::string Value;  // already formatted as text
  TgoWatchAlign ValueAlign = TgoWatchAlign::Left;

  bool operator==(const TgoLiveWatch&) const = default;
  static auto Fields() {
    namespace pb = rtl::ProtocolBuffer;
    using R = TgoLiveWatch;
    return std::make_tuple(pb::String<R>{1, &R::Name}, pb::String<R>{2, &R::Value},
                           pb::UInt<R, TgoWatchAlign>{3, &R::ValueAlign});
  }
};

struct TgoLogLiveWatchesProtocol {
  std::vector<TgoLiveWatch> Watches;

  bool operator==(const TgoLogLiveWatchesProtocol&) const = default;
  static auto Fields() {
    using R = TgoLogLiveWatchesProtocol;
    return std::make_tuple(rtl::ProtocolBuffer::Records<R, TgoLiveWatch>{1, &R::Watches});
  }
};

struct TgoLogMemoryUsageProtocol {
  struct TInstance {
    std::string Caption;

    bool operator==(const TInstance&) const = default;
    static auto Fields() {
      using R = TInstance;
      return std::make_tuple(rtl::ProtocolBuffer::String<R>{1, &R::Caption});
    }
  };

  struct TEntry {
    std::string ClassName;
    uint64_t ClassHandle = 0;
    int32_t InstanceCount = 0;
    std::vector<TInstance> Instances;

    bool operator==(const TEntry&) const = default;
    static auto Fields() {
      namespace pb = rtl::ProtocolBuffer;
      using R = TEntry;
      return std::make_tuple(pb::String<R>{1, &R::ClassName},
                             pb::UInt<R, uint64_t>{2, &R::ClassHandle},
                             pb::SInt<R, int32_t>{3, &R::InstanceCount},
                             pb::Records<R, TInstance>{4, &R::Instances});
    }
  };

  std::vector<TEntry> Entries;
  int64_t AllocatedBytes = 0;

  bool operator==(const TgoLogMemoryUsageProtocol&) const = default;
  static auto Fields() {
    namespace pb = rtl::ProtocolBuffer;
    using R = TgoLogMemoryUsageProtocol;
    return std::make_tuple(pb::Records<R, TEntry>{1, &R::Entries},
                           pb::SInt<R, int64_t>{2, &R::AllocatedBytes});
  }
};

// A zlib stream that cannot be inflated, or inflates beyond the limit.
class ECompressionError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// zlib format (RFC 1950) at the library's default level, whatever the size.
std::vector<uint8_t> ZCompress(const std::vector<uint8_t>& AData);
std::vector<uint8_t> ZCompress(const std::string& AText);
// Inflates a complete zlib stream. Input from the network: a damaged or
// truncated stream, or one that inflates past AMaxSize, raises
// ECompressionError.
std::vector<uint8_t> ZDecompress(const std::vector<uint8_t>& AData,
                                 size_t AMaxSize = 256u * 1024 * 1024);
// The first AMaxSize bytes a zlib stream inflates to, for showing a part of
// it; AComplete tells whether that is all of it. A damaged stream still
// raises ECompressionError.
std::vector<uint8_t> ZDecompressPrefix(const std::vector<uint8_t>& AData, size_t AMaxSize,
                                       bool& AComplete);

// The comma-separated text of a string list (data format 1): the same text
// as rtl::TStrings::CommaText of a list holding AItems.
std::string StringListCommaText(const std::vector<std::string>& AItems);

}  // namespace wisp
