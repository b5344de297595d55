#pragma once

// The process-wide cloud logging facade CloudLog and the one cloud logger
// behind it, which queues every log call as a request to the log broker and
// answers the broker's commands.

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "cloudlogging/x.CloudLogging.Dump.h"
#include "cloudlogging/x.CloudLogging.Messages.h"
#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "mq/ZMQ.ClientProtocol.h"
#include "rtl/Event.h"
#include "rtl/FormatArg.h"
#include "rtl/Object.h"

namespace rtl {
class TStrings;
}

namespace wisp {

class TgoCloudLogger;

// A broker text command: the handler may change the reply text r ("All Good").
using tgoCommandInEvent = rtl::TEvent<void(rtl::TObject* sender, const std::string& acmd,
                                           std::string& r)>;
// Called with nil and the new cloud logger each time the facade creates one.
using TgoLoggerCreatedEvent = rtl::TEvent<void(rtl::TObject* sender, TgoCloudLogger* ALogger)>;
// Called after each message handed to the cloud logger.
using TgoMessageSentEvent =
    rtl::TEvent<void(const std::string& AMsg, TgoLogLevel ALevel, const std::string& AService,
                     std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData)>;

// Called by the cloud logger after it queued each message, on the sending
// thread (the log client's configuration keeps the errors it is told of).
using TgoMessageHandledEvent =
    rtl::TEvent<void(const std::string& AService, const std::string& AMsg, std::int32_t ALevel,
                     std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData,
                     const std::string& ALogClass, const std::vector<std::uint8_t>& AMsgData)>;

// The connection to the log broker: a client protocol whose protocol thread
// sends the queued log messages and runs the broker's commands.
class TgoCloudLogger : public TZMQClientProtocol, public rtl::TObject {
  RTL_CLASS(TgoCloudLogger, rtl::TObject)

 public:
  // Largest frame the broker may send: far above any command. A larger one
  // costs the connection, which is made again.
  static constexpr std::int64_t MaxCommandFrameSize = std::int64_t(64) << 20;

  // Starts the protocol thread (Idle until a broker is set).
  TgoCloudLogger();
  ~TgoCloudLogger() override;

  std::string Broker() const;
  std::string BrokerKey() const;
  // Connects (a Dealer; with Curve when AKey, the broker's public key, is
  // not empty) when endpoint or key differ from the current ones; waits up
  // to ConnectWait, the outcome is not looked at.
  void SetBroker(const std::string& AValue, const std::string& AKey = "");

  // Date-time of creation plus the process id.
  double clientID() const { return fClientID.load(); }
  void SetclientID(double AValue) { fClientID.store(AValue); }

  tgoCommandInEvent onTolmCmd() const;
  void SetonTolmCmd(tgoCommandInEvent AValue);

  using TZMQClientProtocol::Send;
  // Fills a log record, queues it for AService (the facade's default service
  // when empty), then reports it to the log configuration. Any thread.
  void Send(const std::string& AService, const std::string& AMsg, TgoLogLevel ALevel,
            std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData,
            const std::string& ALogClass, const std::vector<std::uint8_t>& AMessageData);

  // Whether the caller runs a broker command of this logger right now.
  bool HandlingCommand() const;

 private:
  friend class CloudLog;
  // Send with the service already resolved for the queue (AQueueService);
  // AService goes to the log configuration as given.
  void SendTo(const std::string& AQueueService, const std::string& AService,
              const std::string& AMsg, TgoLogLevel ALevel, std::int32_t ADataFormat,
              const std::vector<std::uint8_t>& AData, const std::string& ALogClass,
              const std::vector<std::uint8_t>& AMessageData);

 protected:
  // A broker command: service frame, then a TgoLogCommandProtocol.
  void DoRecv(uint8_t ACommand, PZMessage& AMsg, PZFrame& ARoutingFrame) override;

 private:
  std::vector<std::uint8_t> CommandReply(const TgoLogCommandProtocol& ACommand, bool& AAnswer);
  std::vector<std::uint8_t> CustomCommand(const std::vector<std::uint8_t>& AArgs);
  std::vector<std::uint8_t> GetLiveWatches();
  std::vector<std::uint8_t> GetInstances(const std::vector<std::uint8_t>& AArgs);

  mutable std::mutex FBrokerLock;  // held while connecting, so one caller connects
  std::string FBroker;
  std::string FBrokerKey;
  const std::string FAppName;
  const std::uint32_t FProcessId;
  std::atomic<double> fClientID;
  mutable std::mutex FEventLock;
  tgoCommandInEvent FonTolmCmd;
};

// The facade: class-level state only. Safe to call from any thread.
class CloudLog {
 public:
  CloudLog() = delete;

  // Stores broker and service, then sends the notice "connected" (level
  // Error, data format -1). ABroker has the form tcp://host:port.
  static void Connect(const std::string& ABroker, const std::string& AService);
  // Frees the cloud logger (messages still queued are dropped); the next
  // message creates a new one.
  static void Disconnect();
  // The cloud logger's client id, 0 without one.
  static double GetClientID();

  static TgoLogLevel LogLevel();
  static void SetLogLevel(TgoLogLevel ALevel);
  static std::string DefaultBroker();
  // The broker's Curve public key (40 characters of Z85), empty for a plain
  // link; at start DefaultBrokerKey(). A change reconnects with the next
  // message, and the messages still waiting go on the new link.
  static std::string BrokerKey();
  static void SetBrokerKey(const std::string& AKey);
  static std::string DefaultService();
  // The current cloud logger or nil; valid until the next Disconnect.
  static TgoCloudLogger* Logger();
  // The state of the current cloud logger, Idle without one; safe against a
  // Disconnect on another thread.
  static TZMQState LoggerState();
  // Messages the current cloud logger holds, not yet handed to its socket (0
  // without one); safe against a Disconnect on another thread.
  static size_t LoggerBacklog();

  static TgoLoggerCreatedEvent OnLoggerCreated();
  static void SetOnLoggerCreated(TgoLoggerCreatedEvent AValue);
  static TgoMessageSentEvent OnMessageSent();
  static void SetOnMessageSent(TgoMessageSentEvent AValue);
  // Installed by the log client's start-up (its configuration's HandleMessage).
  static TgoMessageHandledEvent OnMessageHandled();
  static void SetOnMessageHandled(TgoMessageHandledEvent AValue);

  // Every Send below does nothing when ALevel is under LogLevel. An empty
  // AService means DefaultService; ALogClass travels as the record's
  // LogClass, AMessageData as its MessageData.

  // Plain text.
  static void Send(const std::string& AMsg, TgoLogLevel ALevel = TgoLogLevel::Info,
                   const std::string& AService = "", const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});
  // AMsg as a format string over AArgs (rtl::Format).
  static void Send(const std::string& AMsg, std::initializer_list<rtl::FormatArg> AArgs,
                   TgoLogLevel ALevel = TgoLogLevel::Info, const std::string& AService = "",
                   const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});
  // "AMsg = value" texts.
  static void Send(const std::string& AMsg, const std::string& AValue,
                   TgoLogLevel ALevel = TgoLogLevel::Info, const std::string& AService = "",
                   const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});
  static void Send(const std::string& AMsg, const char* AValue,
                   TgoLogLevel ALevel = TgoLogLevel::Info, const std::string& AService = "",
                   const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});
  static void Send(const std::string& AMsg, std::int32_t AValue,
                   TgoLogLevel ALevel = TgoLogLevel::Info, const std::string& AService = "",
                   const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});
  static void Send(const std::string& AMsg, bool AValue, TgoLogLevel ALevel = TgoLogLevel::Info,
                   const std::string& AService = "", const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});
  // General notation, 15 significant digits, the process's number format.
  static void Send(const std::string& AMsg, double AValue, TgoLogLevel ALevel = TgoLogLevel::Info,
                   const std::string& AService = "", const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});
  // Data format 1: the list's comma text. Nothing for a nil list.
  static void Send(const std::string& AMsg, const rtl::TStrings* AValue,
                   TgoLogLevel ALevel = TgoLogLevel::Info, const std::string& AService = "",
                   const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});
  // Data format 2: the bytes as given, also none.
  static void Send(const std::string& AMsg, const std::vector<std::uint8_t>& AValue,
                   TgoLogLevel ALevel = TgoLogLevel::Info, const std::string& AService = "",
                   const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});
  // Data format 2: a copy of ASize bytes at AValue. Nothing for nil or ASize <= 0.
  static void Send(const std::string& AMsg, const void* AValue, int ASize,
                   TgoLogLevel ALevel = TgoLogLevel::Info, const std::string& AService = "",
                   const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});
  // Data format 3: the zlib stream of DumpObjectToJson. Nothing for nil.
  static void Send(const std::string& AMsg, const rtl::TObject* AValue, int AMinFieldVisibility,
                   int AMaxNesting, TgoLogLevel ALevel = TgoLogLevel::Info,
                   const std::string& AService = "", const std::string& ALogClass = "",
                   const std::vector<std::uint8_t>& AMessageData = {});

  // Method entry (level 4) and exit (level 5); not gated by LogLevel. With
  // an instance the text is "Class(Name).Method" for a component,
  // "Class.Method" for another object, the method alone for nil.
  static void EnterMethod(const std::string& AMethodName, const std::string& AService = "");
  static void EnterMethod(const rtl::TObject* AInstance, const std::string& AMethodName,
                          const std::string& AService = "");
  static void ExitMethod(const std::string& AMethodName, const std::string& AService = "");
  static void ExitMethod(const rtl::TObject* AInstance, const std::string& AMethodName,
                         const std::string& AService = "");

  // The common path of every send: creates the cloud logger on first use,
  // connects it to DefaultBroker, queues the message and notifies
  // OnMessageSent. Does not look at LogLevel.
  static void CoreSend(const std::string& AMsg, TgoLogLevel ALevel, const std::string& AService,
                       std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData,
                       const std::string& ALogClass,
                       const std::vector<std::uint8_t>& AMessageData);

  // Start-up and end of the module.
  static void Initialize();
  static void Finalize();
};

// The client-information text returned to the broker (command -5).
std::string ClientInfoText();
void SetClientInfoText(const std::string& AValue);

}  // namespace wisp
