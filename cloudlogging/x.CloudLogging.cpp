/*
 * Implements the process-wide logging facade and the cloud logger behind it. One lazily built
 * state holds the level, broker, key, service, event handlers and a shared logger. The Send
 * overloads filter by level, turn their value into text or data, and pass it to CoreSend. CoreSend
 * creates the logger on first use, reconnects it when the broker version moved, queues the encoded
 * record and fires the events. The logger's protocol thread takes broker commands in DoRecv and
 * answers with a log message whose data format is the command. Loggers leave the state by move
 * under its lock and are freed by FreeLogger outside it.
 */
#include "cloudlogging/x.CloudLogging.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

#include "cloudlogging/x.CloudLogging.Defaults.h"
#include "rtl/Classes.h"
#include "rtl/DateTime.h"
#include "rtl/Files.h"
#include "rtl/Format.h"
#include "rtl/Locked.h"
#include "rtl/StringList.h"
#include "rtl/SysInfo.h"
#include "rtl/Thread.h"

namespace wisp {

RTL_DESCRIBE(TgoCloudLogger, "x.CloudLogging") {}

namespace {

const char* const kDefaultService = "Default";

struct TFacadeState {
  std::mutex lock;  // guards every member below but level
  // Atomic so that Below can read it on each Send without taking the lock.
  std::atomic<TgoLogLevel> level{TgoLogLevel::Warning};
  std::string broker = BrokerEndpoint(DefaultBrokerAddress());
  std::string brokerKey = DefaultBrokerKey();
  std::string service = kDefaultService;
  // Shared with the senders that use it at the moment, so that Disconnect
  // never frees it under them.
  std::shared_ptr<TgoCloudLogger> logger;
  // Which broker value the logger has been pointed at: senders compare
  // numbers instead of copying and comparing the endpoint on every call.
  uint64_t brokerVersion = 1;
  // 0 means no broker applied yet; brokerVersion starts at 1 and only grows, so a fresh state or a
  // new logger always connects on its next send.
  uint64_t appliedVersion = 0;
  TgoLoggerCreatedEvent onLoggerCreated;
  TgoMessageSentEvent onMessageSent;
  TgoMessageHandledEvent onMessageHandled;
  std::string clientInfoText;
};

// Built on first call, so the state exists whatever the order of static initialisation.
TFacadeState& Facade() {
  static TFacadeState state;
  return state;
}

// The cloud logger whose broker command this thread is running.
thread_local const TgoCloudLogger* tCommandOf = nullptr;

// Frees a cloud logger taken out of the facade once no sender uses it. On
// its own protocol thread (a command handler disconnecting) it cannot stop
// itself, so another thread does that after the command.
void FreeLogger(std::shared_ptr<TgoCloudLogger> ALogger) {
  if (!ALogger) return;
  // The detached thread owns the last reference and drops it, so the destructor's StopThread runs
  // off the protocol thread.
  if (ALogger->HandlingCommand()) {
    std::thread([ALogger = std::move(ALogger)]() mutable { ALogger.reset(); }).detach();
    return;
  }
  // Senders hold it only for the moment of queueing a message.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls each millisecond until this is the only owner or 10 s pass; after the deadline reset
  // drops only this reference, and the last sender's copy destroys the logger.
  while (ALogger.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ALogger.reset();
}

// Copies the string's bytes unchanged; the text is taken as UTF-8 already.
std::vector<std::uint8_t> Utf8Bytes(const std::string& AText) {
  return std::vector<std::uint8_t>(AText.begin(), AText.end());
}

std::string MethodText(const rtl::TObject* AInstance, const std::string& AMethodName) {
  if (!AInstance) return AMethodName;
  // Components add their Name, as in "TForm1(Form1).Show" for class TForm1, name Form1, method
  // Show.
  if (const auto* component = dynamic_cast<const rtl::TComponent*>(AInstance))
    return component->ClassName() + "(" + component->Name() + ")." + AMethodName;
  return AInstance->ClassName() + "." + AMethodName;
}

// Strictly below: a message at exactly LogLevel is sent.
bool Below(TgoLogLevel ALevel) { return ALevel < CloudLog::LogLevel(); }

}  // namespace

// ---- TgoCloudLogger ----

TgoCloudLogger::TgoCloudLogger()
    : FAppName(rtl::ExecutableNameWithoutExtension()),
      FProcessId(static_cast<std::uint32_t>(rtl::ProcessId())),
      fClientID(double(rtl::Now()) + FProcessId) {
  // Frames from the broker larger than 64 MiB are refused.
  SetMaxMessageSize(MaxCommandFrameSize);
  // Used on a Curve link only: a broker that admits known keys knows this one.
  SetCertificateFile(rtl::JoinPath(rtl::ExecutableFolder(), ClientCertificateFile));
}

// Stops the protocol thread before members are destroyed; this is why FreeLogger never lets the
// protocol thread run it.
TgoCloudLogger::~TgoCloudLogger() { StopThread(); }

std::string TgoCloudLogger::Broker() const {
  return rtl::ReadLocked(FBrokerLock, FBroker);
}

std::string TgoCloudLogger::BrokerKey() const {
  return rtl::ReadLocked(FBrokerLock, FBrokerKey);
}

void TgoCloudLogger::SetBroker(const std::string& AValue, const std::string& AKey) {
  // The lock stays held through Connect, so a second caller with the same values waits for the
  // connection and then returns early.
  std::lock_guard guard(FBrokerLock);
  if (AValue == FBroker && AKey == FBrokerKey) return;
  FBroker = AValue;
  FBrokerKey = AKey;
  Connect(FBroker, FBrokerKey, TZSocketType::Dealer);
}

tgoCommandInEvent TgoCloudLogger::onTolmCmd() const {
  return rtl::ReadLocked(FEventLock, FonTolmCmd);
}

void TgoCloudLogger::SetonTolmCmd(tgoCommandInEvent AValue) {
  rtl::WriteLocked(FEventLock, FonTolmCmd, AValue);
}

// True only on the thread that is inside DoRecv for this logger.
bool TgoCloudLogger::HandlingCommand() const { return tCommandOf == this; }

void TgoCloudLogger::Send(const std::string& AService, const std::string& AMsg,
                          TgoLogLevel ALevel, std::int32_t ADataFormat,
                          const std::vector<std::uint8_t>& AData, const std::string& ALogClass,
                          const std::vector<std::uint8_t>& AMessageData) {
  // The queue gets a resolved service; the handled event still gets AService as the caller gave
  // it, possibly empty.
  SendTo(AService.empty() ? CloudLog::DefaultService() : AService, AService, AMsg, ALevel,
         ADataFormat, AData, ALogClass, AMessageData);
}

void TgoCloudLogger::SendTo(const std::string& AQueueService, const std::string& AService,
                            const std::string& AMsg, TgoLogLevel ALevel,
                            std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData,
                            const std::string& ALogClass,
                            const std::vector<std::uint8_t>& AMessageData) {
  // The kernel's id of a thread does not change; asking costs a system call.
  thread_local const std::uint32_t threadId = static_cast<std::uint32_t>(rtl::CurrentThreadId());
  // Encoded straight from the caller's texts into the queued block: no
  // copies, one allocation.
  TgoLogMessageView record;
  // The view points into AMsg, FAppName and the other arguments, so these must outlive the encode;
  // the lambda captures record by reference and relies on SendRequest calling it before SendTo
  // returns.
  record.MessageText = AMsg;
  record.Level = ALevel;
  record.ProcessId = FProcessId;
  record.ThreadId = threadId;
  record.AppName = FAppName;
  record.TimeStamp = double(rtl::Now());
  record.DataFormat = ADataFormat;
  record.Data = AData;
  record.LogClass = ALogClass;
  record.ClientID = clientID();
  record.MessageData = AMessageData;
  // EncodedSize sizes the queued block first, then EncodeInto fills exactly that many bytes.
  SendRequest(AQueueService, rtl::ProtocolBuffer::EncodedSize(record),
              [&record](std::uint8_t* AInto) { rtl::ProtocolBuffer::EncodeInto(record, AInto); });

  // The handler is a copy taken under the facade lock and runs without it, after the message is
  // queued.
  if (const TgoMessageHandledEvent handled = CloudLog::OnMessageHandled())
    handled(AService, AMsg, static_cast<std::int32_t>(ALevel), ADataFormat, AData, ALogClass,
            AMessageData);
}

void TgoCloudLogger::DoRecv(uint8_t /*ACommand*/, PZMessage& AMsg, PZFrame& /*ARoutingFrame*/) {
  // The previous value is kept and put back by TRestore on any exit, return or exception.
  const TgoCloudLogger* outer = tCommandOf;
  tCommandOf = this;
  struct TRestore {
    const TgoCloudLogger* outer;
    ~TRestore() { tCommandOf = outer; }
  } restore{outer};

  std::string service;
  TgoLogCommandProtocol command;
  std::vector<std::uint8_t> reply;
  bool answer = false;
  // A command the broker sent damaged is reported and dropped; the logger
  // goes on with the next message.
  try {
    // Frames come in order: the service string, then the encoded command.
    service = AMsg->PopString();
    AMsg->PopProtocolBuffer(command);
    reply = CommandReply(command, answer);
  } catch (const std::exception& e) {
    BroadcastZMQLog("Cloud logger: broker command " + std::to_string(command.Command) +
                    " ignored: " + e.what());
    return;
  }
  // The reply goes out as a log message with empty text, level Error and the command number as
  // data format; an empty service falls back to the default.
  if (answer) Send(service, "", TgoLogLevel::Error, command.Command, reply, "", {});
}

std::vector<std::uint8_t> TgoCloudLogger::CommandReply(const TgoLogCommandProtocol& ACommand,
                                                       bool& AAnswer) {
  // An unknown command sets AAnswer false and returns nothing, so DoRecv sends no reply.
  AAnswer = true;
  switch (ACommand.Command) {
    case LOG_COMMAND_PING:
      return Utf8Bytes("AllGood");
    case LOG_COMMAND_CLIENT_INFO:
      return Utf8Bytes(ClientInfoText());
    case LOG_COMMAND_CUSTOM:
      return CustomCommand(ACommand.Args);
    case LOG_COMMAND_LIVE_WATCHES:
      return GetLiveWatches();
    case LOG_COMMAND_MEMORY_USAGE:
      return GetInstances(ACommand.Args);
    default:
      AAnswer = false;
      return {};
  }
}

std::vector<std::uint8_t> TgoCloudLogger::CustomCommand(const std::vector<std::uint8_t>& AArgs) {
  // Uses ZDecompress's default limit; a damaged or oversized argument throws into DoRecv's
  // handler.
  const std::vector<std::uint8_t> text = ZDecompress(AArgs);
  const std::string cmd(text.begin(), text.end());
  std::string reply = "All Good";
  // The handler runs on the protocol thread and may replace the default reply before it is
  // compressed.
  if (tgoCommandInEvent handler = onTolmCmd()) handler(this, cmd, reply);
  return ZCompress(reply);
}

std::vector<std::uint8_t> TgoCloudLogger::GetLiveWatches() {
  // The subscribers read application objects: they run on the main thread
  // while this thread waits, unless the logger is being freed meanwhile.
  struct TRequest {
    TgoLiveWatchesMessage message;
    std::mutex lock;
    std::condition_variable ran;
    bool done = false;
    std::exception_ptr failure;
  };
  // Shared with the queued lambda, so the request outlives this call if the wait below gives up.
  auto request = std::make_shared<TRequest>();
  // Queue runs the lambda later on the main thread; failures are stored and rethrown here rather
  // than lost there.
  rtl::TThread::Queue([request] {
    try {
      rtl::TMessageManager::DefaultManager().SendMessage(nullptr, request->message);
    } catch (...) {
      request->failure = std::current_exception();
    }
    {
      std::lock_guard guard(request->lock);
      request->done = true;
    }
    request->ran.notify_all();
  });
  {
    std::unique_lock lock(request->lock);
    // The loop rechecks done after each wake-up, and the 20 ms slices let a terminating logger
    // stop waiting instead of blocking its shutdown.
    while (!request->done) {
      if (Terminated()) throw rtl::Exception("Live watches not gathered: shutting down");
      request->ran.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  // A subscriber's exception reaches DoRecv, which reports it and sends no reply.
  if (request->failure) std::rethrow_exception(request->failure);
  TgoLogLiveWatchesProtocol reply;
  reply.Watches = request->message.GetWatches();
  return rtl::ProtocolBuffer::Encode(reply);
}

std::vector<std::uint8_t> TgoCloudLogger::GetInstances(const std::vector<std::uint8_t>& AArgs) {
  TgoHandleArray handles;
  // Empty arguments mean no handles, and the subscribers get an empty class list.
  if (!AArgs.empty()) rtl::ProtocolBuffer::Decode(AArgs, handles);
  // A handle from the network is taken as a class only when it is one:
  // subscribers must never see a pointer to nothing.
  const std::vector<rtl::TClass> known = rtl::GetDescribedClasses();
  std::vector<rtl::TClass> classes;
  classes.reserve(handles.Handles.size());
  // Each handle is matched against the address of every described class; an unknown one stays
  // nullptr, keeping positions aligned with the request.
  for (std::uint64_t handle : handles.Handles) {
    rtl::TClass cls = nullptr;
    for (rtl::TClass k : known)
      if (reinterpret_cast<std::uintptr_t>(k) == handle) cls = k;
    classes.push_back(cls);
  }
  TgoGetInstancesMessage message(std::move(classes));
  // The subscribers fill message.Protocol during this call, which is made on the protocol thread,
  // not queued to the main thread.
  rtl::TMessageManager::DefaultManager().SendMessage(nullptr, message);
  const std::int64_t workingSet = rtl::WorkingSetSize();
  // A working set of 0 or below is reported as 0.
  message.Protocol.AllocatedBytes = workingSet > 0 ? workingSet : 0;
  return rtl::ProtocolBuffer::Encode(message.Protocol);
}

// ---- CloudLog ----

void CloudLog::Connect(const std::string& ABroker, const std::string& AService) {
  {
    std::lock_guard guard(Facade().lock);
    Facade().broker = ABroker;
    // Only the version bump makes the next CoreSend reconnect; the "connected" notice sent below
    // is that send.
    ++Facade().brokerVersion;
    Facade().service = AService;
  }
  CoreSend("connected", TgoLogLevel::Error, AService, DATA_FORMAT_CONNECTED, {}, "", {});
}

void CloudLog::Disconnect() {
  std::shared_ptr<TgoCloudLogger> old;
  {
    std::lock_guard guard(Facade().lock);
    // Moved out under the lock so the next sender makes a new logger; freed outside it because
    // FreeLogger may wait for senders, and CoreSend takes this lock again after SetBroker.
    old = std::move(Facade().logger);
  }
  FreeLogger(std::move(old));
}

double CloudLog::GetClientID() {
  // Read under the lock so Disconnect cannot free the logger during the call.
  std::lock_guard guard(Facade().lock);
  return Facade().logger ? Facade().logger->clientID() : 0.0;
}

TgoLogLevel CloudLog::LogLevel() { return Facade().level.load(); }

void CloudLog::SetLogLevel(TgoLogLevel ALevel) { Facade().level.store(ALevel); }

std::string CloudLog::DefaultBroker() {
  return rtl::ReadLocked(Facade().lock, Facade().broker);
}

std::string CloudLog::BrokerKey() {
  return rtl::ReadLocked(Facade().lock, Facade().brokerKey);
}

void CloudLog::SetBrokerKey(const std::string& AKey) {
  std::lock_guard guard(Facade().lock);
  // An unchanged key leaves the version alone and so causes no reconnect.
  if (Facade().brokerKey == AKey) return;
  Facade().brokerKey = AKey;
  ++Facade().brokerVersion;
}

std::string CloudLog::DefaultService() {
  return rtl::ReadLocked(Facade().lock, Facade().service);
}

TgoCloudLogger* CloudLog::Logger() {
  std::lock_guard guard(Facade().lock);
  // Only the read is guarded; the pointer is not kept alive after the lock is released.
  return Facade().logger.get();
}

TZMQState CloudLog::LoggerState() {
  std::lock_guard guard(Facade().lock);
  return Facade().logger ? Facade().logger->State() : TZMQState::Idle;
}

size_t CloudLog::LoggerBacklog() {
  std::lock_guard guard(Facade().lock);
  return Facade().logger ? Facade().logger->Backlog() : 0;
}

TgoLoggerCreatedEvent CloudLog::OnLoggerCreated() {
  return rtl::ReadLocked(Facade().lock, Facade().onLoggerCreated);
}

void CloudLog::SetOnLoggerCreated(TgoLoggerCreatedEvent AValue) {
  rtl::WriteLocked(Facade().lock, Facade().onLoggerCreated, AValue);
}

TgoMessageSentEvent CloudLog::OnMessageSent() {
  return rtl::ReadLocked(Facade().lock, Facade().onMessageSent);
}

void CloudLog::SetOnMessageSent(TgoMessageSentEvent AValue) {
  rtl::WriteLocked(Facade().lock, Facade().onMessageSent, AValue);
}

TgoMessageHandledEvent CloudLog::OnMessageHandled() {
  return rtl::ReadLocked(Facade().lock, Facade().onMessageHandled);
}

void CloudLog::SetOnMessageHandled(TgoMessageHandledEvent AValue) {
  rtl::WriteLocked(Facade().lock, Facade().onMessageHandled, AValue);
}

void CloudLog::CoreSend(const std::string& AMsg, TgoLogLevel ALevel, const std::string& AService,
                        std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData,
                        const std::string& ALogClass,
                        const std::vector<std::uint8_t>& AMessageData) {
  TFacadeState& s = Facade();
  std::shared_ptr<TgoCloudLogger> logger;
  std::string broker, brokerKey, service = AService;
  uint64_t version = 0;
  TgoLoggerCreatedEvent created;
  TgoMessageSentEvent sent;
  bool fresh = false;
  {
    // Two threads sending their first message at once make one logger.
    std::lock_guard guard(s.lock);
    // Creation under the lock means two first sends share one logger; appliedVersion 0 makes it
    // connect.
    if (!s.logger) {
      s.logger = std::make_shared<TgoCloudLogger>();
      s.appliedVersion = 0;
      created = s.onLoggerCreated;
      fresh = true;
    }
    logger = s.logger;
    // Until SetBroker has returned, every sender calls it, and so waits for
    // the connection as the first one does.
    if (s.appliedVersion != s.brokerVersion) {
      broker = s.broker;
      brokerKey = s.brokerKey;
      version = s.brokerVersion;
    }
    if (service.empty()) service = s.service;
    sent = s.onMessageSent;
  }
  // The creation event runs outside the lock, with the logger kept alive by the local copy.
  if (fresh && created) created(nullptr, logger.get());
  // Version 0 means nothing to apply, since real versions start at 1.
  if (version != 0) {
    logger->SetBroker(broker, brokerKey);
    std::lock_guard guard(s.lock);
    // Marked applied only if no Disconnect and no newer change came during SetBroker; for example,
    // if Connect moved the version from 2 to 3 meanwhile, the next send applies 3.
    if (s.logger == logger && s.brokerVersion == version) s.appliedVersion = version;
  }
  // The queue gets the resolved service, the handled event the caller's AService.
  logger->SendTo(service, AService, AMsg, ALevel, ADataFormat, AData, ALogClass, AMessageData);
  // Released before the sent event so that FreeLogger's wait for other owners does not include the
  // event handler.
  logger.reset();
  if (sent) sent(AMsg, ALevel, AService, ADataFormat, AData);
}

void CloudLog::Send(const std::string& AMsg, TgoLogLevel ALevel, const std::string& AService,
                    const std::string& ALogClass, const std::vector<std::uint8_t>& AMessageData) {
  if (Below(ALevel)) return;
  CoreSend(AMsg, ALevel, AService, DATA_FORMAT_TEXT, {}, ALogClass, AMessageData);
}

void CloudLog::Send(const std::string& AMsg, std::initializer_list<rtl::FormatArg> AArgs,
                    TgoLogLevel ALevel, const std::string& AService, const std::string& ALogClass,
                    const std::vector<std::uint8_t>& AMessageData) {
  if (Below(ALevel)) return;
  CoreSend(rtl::FormatArgs(AMsg, AArgs), ALevel, AService, DATA_FORMAT_TEXT, {}, ALogClass,
           AMessageData);
}

void CloudLog::Send(const std::string& AMsg, const std::string& AValue, TgoLogLevel ALevel,
                    const std::string& AService, const std::string& ALogClass,
                    const std::vector<std::uint8_t>& AMessageData) {
  if (Below(ALevel)) return;
  CoreSend(AMsg + " = " + AValue, ALevel, AService, DATA_FORMAT_TEXT, {}, ALogClass, AMessageData);
}

void CloudLog::Send(const std::string& AMsg, const char* AValue, TgoLogLevel ALevel,
                    const std::string& AService, const std::string& ALogClass,
                    const std::vector<std::uint8_t>& AMessageData) {
  // A null text is sent as an empty value, "AMsg = ".
  Send(AMsg, std::string(AValue ? AValue : ""), ALevel, AService, ALogClass, AMessageData);
}

void CloudLog::Send(const std::string& AMsg, std::int32_t AValue, TgoLogLevel ALevel,
                    const std::string& AService, const std::string& ALogClass,
                    const std::vector<std::uint8_t>& AMessageData) {
  Send(AMsg, std::to_string(AValue), ALevel, AService, ALogClass, AMessageData);
}

void CloudLog::Send(const std::string& AMsg, bool AValue, TgoLogLevel ALevel,
                    const std::string& AService, const std::string& ALogClass,
                    const std::vector<std::uint8_t>& AMessageData) {
  Send(AMsg, std::string(AValue ? "True" : "False"), ALevel, AService, ALogClass, AMessageData);
}

void CloudLog::Send(const std::string& AMsg, double AValue, TgoLogLevel ALevel,
                    const std::string& AService, const std::string& ALogClass,
                    const std::vector<std::uint8_t>& AMessageData) {
  if (Below(ALevel)) return;
  // Checked here as well, so a filtered message costs no float formatting.
  Send(AMsg, rtl::FloatToStr(AValue), ALevel, AService, ALogClass, AMessageData);
}

void CloudLog::Send(const std::string& AMsg, const rtl::TStrings* AValue, TgoLogLevel ALevel,
                    const std::string& AService, const std::string& ALogClass,
                    const std::vector<std::uint8_t>& AMessageData) {
  if (Below(ALevel) || !AValue) return;
  CoreSend(AMsg, ALevel, AService, DATA_FORMAT_STRING_LIST, Utf8Bytes(AValue->CommaText()),
           ALogClass, AMessageData);
}

void CloudLog::Send(const std::string& AMsg, const std::vector<std::uint8_t>& AValue,
                    TgoLogLevel ALevel, const std::string& AService, const std::string& ALogClass,
                    const std::vector<std::uint8_t>& AMessageData) {
  if (Below(ALevel)) return;
  CoreSend(AMsg, ALevel, AService, DATA_FORMAT_BINARY, AValue, ALogClass, AMessageData);
}

void CloudLog::Send(const std::string& AMsg, const void* AValue, int ASize, TgoLogLevel ALevel,
                    const std::string& AService, const std::string& ALogClass,
                    const std::vector<std::uint8_t>& AMessageData) {
  if (Below(ALevel) || !AValue || ASize <= 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(AValue);
  CoreSend(AMsg, ALevel, AService, DATA_FORMAT_BINARY,
           std::vector<std::uint8_t>(bytes, bytes + ASize), ALogClass, AMessageData);
}

void CloudLog::Send(const std::string& AMsg, const rtl::TObject* AValue, int AMinFieldVisibility,
                    int AMaxNesting, TgoLogLevel ALevel, const std::string& AService,
                    const std::string& ALogClass, const std::vector<std::uint8_t>& AMessageData) {
  if (Below(ALevel) || !AValue) return;
  const std::string text = DumpObjectToJson(AValue, AMinFieldVisibility, AMaxNesting);
  std::vector<std::uint8_t> data;
  // An empty dump sends the object format with no data bytes.
  if (!text.empty()) data = ZCompress(text);
  CoreSend(AMsg, ALevel, AService, DATA_FORMAT_OBJECT, data, ALogClass, AMessageData);
}

void CloudLog::EnterMethod(const std::string& AMethodName, const std::string& AService) {
  // Not filtered by LogLevel.
  CoreSend(AMethodName, LOG_LEVEL_ENTER_METHOD, AService, DATA_FORMAT_TEXT, {}, "", {});
}

void CloudLog::EnterMethod(const rtl::TObject* AInstance, const std::string& AMethodName,
                           const std::string& AService) {
  EnterMethod(MethodText(AInstance, AMethodName), AService);
}

void CloudLog::ExitMethod(const std::string& AMethodName, const std::string& AService) {
  CoreSend(AMethodName, LOG_LEVEL_EXIT_METHOD, AService, DATA_FORMAT_TEXT, {}, "", {});
}

void CloudLog::ExitMethod(const rtl::TObject* AInstance, const std::string& AMethodName,
                          const std::string& AService) {
  ExitMethod(MethodText(AInstance, AMethodName), AService);
}

void CloudLog::Initialize() {
  TFacadeState& s = Facade();
  std::shared_ptr<TgoCloudLogger> old;
  {
    std::lock_guard guard(s.lock);
    // Restores the start-up defaults and frees the current logger; the three event handlers are
    // left as they are.
    s.level.store(TgoLogLevel::Warning);
    s.broker = BrokerEndpoint(DefaultBrokerAddress());
    s.brokerKey = DefaultBrokerKey();
    ++s.brokerVersion;
    s.service = kDefaultService;
    old = std::move(s.logger);
    s.clientInfoText.clear();
  }
  FreeLogger(std::move(old));
}

void CloudLog::Finalize() {
  TFacadeState& s = Facade();
  std::shared_ptr<TgoCloudLogger> old;
  {
    std::lock_guard guard(s.lock);
    // Clears broker, key and service and two of the handlers; OnMessageHandled and the level are
    // kept.
    old = std::move(s.logger);
    s.broker.clear();
    s.brokerKey.clear();
    ++s.brokerVersion;
    s.service.clear();
    s.clientInfoText.clear();
    s.onLoggerCreated = nullptr;
    s.onMessageSent = nullptr;
  }
  FreeLogger(std::move(old));
}

std::string ClientInfoText() {
  // Read under the facade lock because CommandReply calls it on the protocol thread.
  std::lock_guard guard(Facade().lock);
  return Facade().clientInfoText;
}

void SetClientInfoText(const std::string& AValue) {
  std::lock_guard guard(Facade().lock);
  Facade().clientInfoText = AValue;
}

}  // namespace wisp
