#pragma once

// The process-wide cloud logging facade CloudLog and its cloud logger.
//
// STAND-IN: until the cloud logger over the client protocol exists, this
// facade keeps the state and operations the log client relies on and hands
// every message to nothing but the hooks (and the recording seam at the end
// of this header). The real layer replaces the .cpp bodies; the declarations
// keep their shape.

#include <cstdint>
#include <string>
#include <vector>

#include "cloudlogging/x.CloudLogging.Messages.h"
#include "cloudlogging/x.CloudLogging.Protocol.h"
#include "mq/ZMQ.Shared.h"
#include "rtl/Event.h"
#include "rtl/MessageManager.h"
#include "rtl/Object.h"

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

// The one cloud logger behind the facade.
class TgoCloudLogger : public rtl::TObject {
  RTL_CLASS(TgoCloudLogger, rtl::TObject)

 public:
  TgoCloudLogger();
  ~TgoCloudLogger() override;

  double clientID() const { return fClientID; }
  void SetclientID(double v) { fClientID = v; }
  const std::string& Broker() const { return FBroker; }
  void SetBroker(const std::string& v);
  TZMQState State() const { return FState; }
  tgoCommandInEvent onTolmCmd() const;
  void SetonTolmCmd(tgoCommandInEvent v);

 private:
  std::string FBroker;
  double fClientID = 0;
  TZMQState FState = TZMQState::Idle;
  tgoCommandInEvent FonTolmCmd;
};

// The facade: class-level state only. Safe to call from any thread.
class CloudLog {
 public:
  CloudLog() = delete;

  // Stores broker and service, then sends the notice "connected".
  static void Connect(const std::string& ABroker, const std::string& AService);
  // Frees the cloud logger; the next message creates a new one.
  static void Disconnect();
  // The cloud logger's client id, 0 without one.
  static double GetClientID();

  static TgoLogLevel LogLevel();
  static void SetLogLevel(TgoLogLevel ALevel);
  static std::string DefaultBroker();
  static std::string DefaultService();
  // The current cloud logger or nil; valid until the next Disconnect.
  static TgoCloudLogger* Logger();

  static TgoLoggerCreatedEvent OnLoggerCreated();
  static void SetOnLoggerCreated(TgoLoggerCreatedEvent v);
  static TgoMessageSentEvent OnMessageSent();
  static void SetOnMessageSent(TgoMessageSentEvent v);

  // The common path of every send: creates the cloud logger on first use,
  // queues the message and notifies OnMessageSent. Does not look at LogLevel.
  static void CoreSend(const std::string& AMsg, TgoLogLevel ALevel, const std::string& AService,
                       std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData,
                       const std::string& ALogClass,
                       const std::vector<std::uint8_t>& AMessageData);

  // Object dump: nothing below LogLevel or for a nil object.
  static void Send(const std::string& AMsg, rtl::TObject* AValue, int AMinFieldVisibility,
                   int AMaxNesting, TgoLogLevel ALevel, const std::string& AService,
                   const std::string& ALogClass, const std::vector<std::uint8_t>& AMessageData);

  // Start-up and end of the module.
  static void Initialize();
  static void Finalize();
};

// The client-information text returned to the broker.
std::string ClientInfoText();
void SetClientInfoText(const std::string& v);

// ---- STAND-IN recording seam (removed with the stand-in) ----
namespace CloudLogStandIn {
struct TSent {
  std::string Msg;
  TgoLogLevel Level;
  std::string Service;
  std::int32_t DataFormat;
  std::vector<std::uint8_t> Data;
  std::string LogClass;
  std::vector<std::uint8_t> MessageData;
  const rtl::TObject* Object;  // the dumped object of an object send, else nil
  int MinFieldVisibility;
  int MaxNesting;
};
// Everything CoreSend and the object send received since the last Clear.
std::vector<TSent> Sent();
void Clear();
}  // namespace CloudLogStandIn

}  // namespace wisp
