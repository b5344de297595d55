#pragma once

// Kept messages and the process's message statistics.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cloudlogging/x.CloudLogging.Level.h"
#include "rtl/DateTime.h"
#include "rtl/Object.h"

namespace wisp {

// One message kept by the error keeping of the log configuration.
class tLogMsg : public rtl::TObject {
  RTL_CLASS(tLogMsg, rtl::TObject)

 public:
  const std::string& Msg() const { return FMsg; }
  void SetMsg(std::string v) { FMsg = std::move(v); }
  const std::vector<std::uint8_t>& MsgData() const { return FMsgData; }
  void SetMsgData(std::vector<std::uint8_t> v) { FMsgData = std::move(v); }
  rtl::TDateTime TimeStamp() const { return FTimeStamp; }
  void SetTimeStamp(rtl::TDateTime v) { FTimeStamp = v; }
  TgoLogLevel Level() const { return FLevel; }
  void SetLevel(TgoLogLevel v) { FLevel = v; }
  const std::string& ownerclass() const { return Fownerclass; }
  void Setownerclass(std::string v) { Fownerclass = std::move(v); }

 private:
  std::string FMsg;
  std::vector<std::uint8_t> FMsgData;
  rtl::TDateTime FTimeStamp;
  TgoLogLevel FLevel = TgoLogLevel::Info;
  std::string Fownerclass;
};

// Counts every message of the process; logging may come from several threads
// at once, so the count is atomic and the times are set under a lock.
class TMsgWatch : public rtl::TObject {
  RTL_CLASS(TMsgWatch, rtl::TObject)

 public:
  TMsgWatch() = default;

  // Counts one message.
  void msg();

  rtl::TDateTime connected() const;
  void Setconnected(rtl::TDateTime v);
  rtl::TDateTime FirstMsg() const;
  rtl::TDateTime LastMsg() const;
  std::int64_t count() const { return fcount.load(std::memory_order_relaxed); }

 private:
  mutable std::mutex lock_;
  rtl::TDateTime Fconnected;
  rtl::TDateTime FFirstMsg;
  rtl::TDateTime FLastMsg;
  std::atomic<std::int64_t> fcount{0};
  bool donefirst = false;
};

}  // namespace wisp
