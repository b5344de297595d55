// STAND-IN for the cloud logger: keeps the facade's state, records what is
// sent, calls the hooks and the error keeping as the real layer does, and
// puts nothing on the network.

#include "cloudlogging/x.CloudLogging.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "client/liblogtest.h"
#include "rtl/DateTime.h"
#include "rtl/SysInfo.h"

namespace wisp {

RTL_DESCRIBE(TgoCloudLogger, "x.CloudLogging") {}

namespace {

struct TFacadeState {
  std::mutex lock;  // guards every member below but level
  std::atomic<TgoLogLevel> level{TgoLogLevel::Warning};
  std::string broker = "tcp://127.0.0.1:7337";
  std::string service = "Default";
  std::unique_ptr<TgoCloudLogger> logger;
  TgoLoggerCreatedEvent onLoggerCreated;
  TgoMessageSentEvent onMessageSent;
  std::string clientInfoText;
  std::vector<CloudLogStandIn::TSent> sent;
};

TFacadeState& Facade() {
  static TFacadeState state;
  return state;
}

// Creates the cloud logger on first use and names the broker; returns the
// hook to call once the logger exists.
void EnsureLogger() {
  TFacadeState& s = Facade();
  TgoLoggerCreatedEvent created;
  TgoCloudLogger* fresh = nullptr;
  {
    std::lock_guard guard(s.lock);
    if (!s.logger) {
      s.logger = std::make_unique<TgoCloudLogger>();
      fresh = s.logger.get();
      created = s.onLoggerCreated;
    }
    s.logger->SetBroker(s.broker);
  }
  if (fresh && created) created(nullptr, fresh);
}

void Record(CloudLogStandIn::TSent rec) {
  TFacadeState& s = Facade();
  std::lock_guard guard(s.lock);
  s.sent.push_back(std::move(rec));
}

}  // namespace

// ---- TgoCloudLogger ----

TgoCloudLogger::TgoCloudLogger() : fClientID(double(rtl::Now()) + rtl::ProcessId()) {}

TgoCloudLogger::~TgoCloudLogger() = default;

void TgoCloudLogger::SetBroker(const std::string& v) {
  if (v == FBroker) return;
  FBroker = v;
  // The stand-in has no connection to make; it reports the state the real
  // one reaches once its protocol thread connected.
  FState = TZMQState::Connected;
}

tgoCommandInEvent TgoCloudLogger::onTolmCmd() const {
  std::lock_guard guard(Facade().lock);
  return FonTolmCmd;
}

void TgoCloudLogger::SetonTolmCmd(tgoCommandInEvent v) {
  std::lock_guard guard(Facade().lock);
  FonTolmCmd = v;
}

// ---- CloudLog ----

void CloudLog::Connect(const std::string& ABroker, const std::string& AService) {
  {
    std::lock_guard guard(Facade().lock);
    Facade().broker = ABroker;
    Facade().service = AService;
  }
  CoreSend("connected", TgoLogLevel::Error, AService, -1, {}, "", {});
}

void CloudLog::Disconnect() {
  std::unique_ptr<TgoCloudLogger> old;
  std::lock_guard guard(Facade().lock);
  old = std::move(Facade().logger);
}

double CloudLog::GetClientID() {
  std::lock_guard guard(Facade().lock);
  return Facade().logger ? Facade().logger->clientID() : 0.0;
}

TgoLogLevel CloudLog::LogLevel() { return Facade().level.load(); }

void CloudLog::SetLogLevel(TgoLogLevel ALevel) { Facade().level.store(ALevel); }

std::string CloudLog::DefaultBroker() {
  std::lock_guard guard(Facade().lock);
  return Facade().broker;
}

std::string CloudLog::DefaultService() {
  std::lock_guard guard(Facade().lock);
  return Facade().service;
}

TgoCloudLogger* CloudLog::Logger() {
  std::lock_guard guard(Facade().lock);
  return Facade().logger.get();
}

TgoLoggerCreatedEvent CloudLog::OnLoggerCreated() {
  std::lock_guard guard(Facade().lock);
  return Facade().onLoggerCreated;
}

void CloudLog::SetOnLoggerCreated(TgoLoggerCreatedEvent v) {
  std::lock_guard guard(Facade().lock);
  Facade().onLoggerCreated = v;
}

TgoMessageSentEvent CloudLog::OnMessageSent() {
  std::lock_guard guard(Facade().lock);
  return Facade().onMessageSent;
}

void CloudLog::SetOnMessageSent(TgoMessageSentEvent v) {
  std::lock_guard guard(Facade().lock);
  Facade().onMessageSent = v;
}

void CloudLog::CoreSend(const std::string& AMsg, TgoLogLevel ALevel, const std::string& AService,
                        std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData,
                        const std::string& ALogClass,
                        const std::vector<std::uint8_t>& AMessageData) {
  EnsureLogger();
  Record({AMsg, ALevel, AService, ADataFormat, AData, ALogClass, AMessageData, nullptr, 0, 0});
  if (LogConfig)
    LogConfig->HandleMessage(AService, AMsg, static_cast<std::int32_t>(ALevel), ADataFormat,
                             AData, ALogClass, AMessageData);
  if (TgoMessageSentEvent sent = OnMessageSent())
    sent(AMsg, ALevel, AService, ADataFormat, AData);
}

void CloudLog::Send(const std::string& AMsg, rtl::TObject* AValue, int AMinFieldVisibility,
                    int AMaxNesting, TgoLogLevel ALevel, const std::string& AService,
                    const std::string& ALogClass,
                    const std::vector<std::uint8_t>& AMessageData) {
  if (ALevel < LogLevel() || !AValue) return;
  Record({AMsg, ALevel, AService, 3, {}, ALogClass, AMessageData, AValue, AMinFieldVisibility,
          AMaxNesting});
  // The dump itself comes with the real layer; the message still goes the
  // common way, with data format 3.
  EnsureLogger();
  if (LogConfig)
    LogConfig->HandleMessage(AService, AMsg, static_cast<std::int32_t>(ALevel), 3, {},
                             ALogClass, AMessageData);
  if (TgoMessageSentEvent sent = OnMessageSent()) sent(AMsg, ALevel, AService, 3, {});
}

void CloudLog::Initialize() {
  TFacadeState& s = Facade();
  std::lock_guard guard(s.lock);
  s.level.store(TgoLogLevel::Warning);
  s.broker = "tcp://127.0.0.1:7337";
  s.service = "Default";
  s.logger.reset();
  s.clientInfoText.clear();
}

void CloudLog::Finalize() {
  TFacadeState& s = Facade();
  std::unique_ptr<TgoCloudLogger> old;
  std::lock_guard guard(s.lock);
  old = std::move(s.logger);
  s.broker.clear();
  s.service.clear();
  s.clientInfoText.clear();
  s.onLoggerCreated = nullptr;
  s.onMessageSent = nullptr;
}

std::string ClientInfoText() {
  std::lock_guard guard(Facade().lock);
  return Facade().clientInfoText;
}

void SetClientInfoText(const std::string& v) {
  std::lock_guard guard(Facade().lock);
  Facade().clientInfoText = v;
}

namespace CloudLogStandIn {
std::vector<TSent> Sent() {
  std::lock_guard guard(Facade().lock);
  return Facade().sent;
}
void Clear() {
  std::lock_guard guard(Facade().lock);
  Facade().sent.clear();
}
}  // namespace CloudLogStandIn

}  // namespace wisp
