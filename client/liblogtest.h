#pragma once

// The log client: one master client for the application and one per-class
// logger for every class that logs. Clients never touch the network; every
// message goes to the cloud logging facade CloudLog.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/liblogtest.Config.h"
#include "client/liblogtest.Level.h"
#include "client/liblogtest.Msg.h"
#include "cloudlogging/x.CloudLogging.Defaults.h"
#include "rtl/Event.h"
#include "rtl/Object.h"
#include "rtl/StringList.h"
#include "rtl/Variant.h"

namespace rtl {
class TMessageBase;
}

namespace wisp {

class tlogtest;
class tLogInfo;
class TWatch;
class TgoCloudLogger;
enum class TZMQState : std::uint8_t;  // mq/ZMQ.Shared.h

// The text a variant is logged as by Send(s, v): dates with milliseconds,
// error codes in hex, arrays in brackets.
std::string VarToLogText(const rtl::Variant& v);
// The plain text a variant is sent as; values without one (error codes,
// arrays) fall back to their log text.
std::string PlainText(const rtl::Variant& v);

using tliblogevent = rtl::TEvent<void(rtl::TObject* sender, bool IsEnabled)>;
using tWatchEvent = rtl::TEvent<void(rtl::TStringList*& wl)>;
using tLogTestSend =
    rtl::TEvent<void(const std::string& AMsg, const std::string& ALevel,
                     const std::string& AService, std::int32_t ADataFormat,
                     const std::vector<std::uint8_t>& AData)>;
using tLogTestSendSimples =
    rtl::TEvent<void(const std::string& AMsg, const std::string& ALevel)>;
using tEHEvent = rtl::TEvent<void(rtl::TObject* sender, const std::exception& E)>;
using tAppLogEvent = rtl::TEvent<void(const rtl::Variant& v, const std::string& aLevel)>;
// A broker text command for the program: r is the reply text ("All Good").
using tCommandEvent =
    rtl::TEvent<void(rtl::TObject* sender, const std::string& acmd, std::string& r)>;

// Marks a property whose value the live-watch thread samples.
class TW : public rtl::TCustomAttribute {};

// A client is also the logger that the layers below see through the
// logging seam (rtl/LogServices.h).
class tlogtest : public rtl::TObject, public rtl::TClassLog {
  RTL_CLASS(tlogtest, rtl::TObject)

 public:
  explicit tlogtest(bool aenabled);
  ~tlogtest() override;
  tlogtest(const tlogtest&) = delete;
  tlogtest& operator=(const tlogtest&) = delete;

  // ---- Connection ----
  // Connects to the broker at tcp://aserver:aport and introduces the client.
  // Never raises: a failure shows "Wisp init failed " with the reason.
  void Init(const std::string& aserver, const std::string& aservice, std::int32_t aport);
  // The default broker (WISP_BROKER, else 127.0.0.1 and port 7337), service
  // "test"; with a server given, the default broker's port.
  void Init();
  void Init(const std::string& aserver);
  // Init with an information text that leaves out the device record.
  void InitNoInfo(const std::string& aserver, const std::string& aservice, std::int32_t aport);
  // Drops the connection, the cached information text and the enabled state.
  void disConnect();

  // ---- State ----
  bool Enabled() const override;
  void SetEnabled(bool value) override;
  // Whether a message at this wire level goes out: the client is enabled
  // and the level is not under its class's threshold. Costs two loads.
  bool Allows(TgoLogLevel level) const;
  std::string OwnerClass() const;
  void SetOwnerClass(const std::string& value);
  tLogClassCFG* MyCFG() const { return FMyCFG.load(std::memory_order_acquire); }
  void SetMyCFG(tLogClassCFG* entry);

  // The cached information text, built on first use.
  std::string GetInfoStr();
  std::string InfoStr() { return GetInfoStr(); }
  void SetInfoStr(const std::string& v);

  std::string GetDeviceInfo();
  void SendDeviceInfo();
  void NewInfo();
  bool isMine(const rtl::TObject* aObject) const;
  bool isDev() const;
  std::string cpu() const;
  // Looks for the local log viewer; shows "Cannot find client" when absent.
  // Returns whether it was found (a found viewer is not started).
  bool RunClient();

  double Clientid() const;
  bool Connected() const;
  TZMQState State() const;
  std::string AppVer() const { return std::string(); }

  // A text command of the broker, on the protocol thread: the reserved
  // "wisp:" commands are answered here; "quit" and "init" are run; every
  // other command goes to onCommand.
  void HandleCommand(rtl::TObject* sender, const std::string& acmd, std::string& r);
  // Installs HandleCommand as the new cloud logger's command handler.
  void AttachToCloudLogger(rtl::TObject* sender, TgoCloudLogger* ALogger);

  // ---- Sending ----
  void Send(const rtl::Variant& v, TLevel aLevel = xNormal) override;
  void Send(const rtl::Variant& v, rtl::TObject* aobject, TLevel aLevel = xNormal) override;
  void Send(const std::string& s, const rtl::Variant& v, TLevel aLevel = xNormal) override;
  void Send(const std::string& s, const rtl::TStrings* v) override;
  void SendBig(const rtl::Variant& v, rtl::TObject* aobject);
  // The send behind Send(v) and the text forms: gate on the level, then
  // count. The caller has checked Enabled(); AMessageData travels as the
  // record's message data.
  void SendText(const std::string& text, TLevel aLevel,
                const std::vector<std::uint8_t>& AMessageData = {});
  void error(const rtl::Variant& v, TLevel aLevel = xError) override;
  void error(const rtl::Variant& v, rtl::TObject* aobject, TLevel aLevel = xError);
  void error(const std::string& s, const rtl::Variant& v, TLevel aLevel = xError) override;
  void warn(const rtl::Variant& v, TLevel aLevel = xWarn);
  void warn(const rtl::Variant& v, rtl::TObject* aobject, TLevel aLevel = xWarn);
  void warn(const std::string& s, const rtl::Variant& v, TLevel aLevel = xWarn);
  void info(const rtl::Variant& v);
  void vs(const rtl::Variant& v);
  void vo(rtl::TObject* aobject);
  // A described value in a colour: "red" as error, "blue" as warning, else info.
  void Log(const std::string& adesc, const rtl::Variant& aval, const std::string& acol,
           rtl::TObject* aobject = nullptr);
  // Relays to the master's onAppLog; nothing goes to the broker.
  void AppLog(const rtl::Variant& v, TLevel aLevel = xNormal);
  // Installed in CloudLog's OnMessageSent: tells the host a message left.
  void gSent(const std::string& AMsg, TgoLogLevel ALevel, const std::string& AService,
             std::int32_t ADataFormat, const std::vector<std::uint8_t>& AData);

  // ---- Live watches ----
  // Sets the client's own watch line aname=aval (replacing an earlier one).
  void W(const std::string& aname, const std::string& aval);
  void W(const std::string& aname, const char* aval) { W(aname, std::string(aval ? aval : "")); }
  void W(const std::string& aname, bool aval);
  void W(const std::string& aname, std::int32_t aval);
  void W(const std::string& aname, double aval);
  // Answers a live-watch request with every sampled value (after onWatches),
  // while this client is enabled and the watcher runs.
  void HandleLiveWatches(rtl::TObject* sender, const rtl::TMessageBase& M);

  // ---- Timer and exception capture ----
  // Restarts the client's one stopwatch and logs "Timer Started [aName]".
  void StartTimer(const std::string& aName);
  // Logs the whole milliseconds, seconds and minutes since StartTimer; the
  // stopwatch keeps running.
  void EndTimer(const std::string& aname);
  // An exception that reached the application's top level: logged as
  // "UNHANDLED EXCEPTION ...", then handed to the master's onEH.
  void EH(rtl::TObject* sender, const std::exception& E);

  // ---- Properties ----
  const std::string& service() const { return Fservice; }
  const std::string& server() const { return Fserver; }
  const std::string& LogURI() const { return flogURI; }
  rtl::TStringList* watches() const { return fwatches.get(); }
  rtl::TStringList* Dev() const { return fdev.get(); }
  bool logtoserver() const { return flogtoserver; }
  void Setlogtoserver(bool v) { flogtoserver = v; }
  bool loglocal() const { return floglocal; }
  void Setloglocal(bool v) { floglocal = v; }
  bool logtodebug() const { return Flogtodebug; }
  void Setlogtodebug(bool v) { Flogtodebug = v; }
  bool noInfo() const { return FnoInfo; }
  void SetnoInfo(bool v) { FnoInfo = v; }
  bool EnableWatches() const { return FEnableWatches; }
  void SetEnableWatches(bool v);
  bool EnableFullSTSend() const { return FEnableFullSTSend; }
  void SetEnableFullSTSend(bool v) { FEnableFullSTSend = v; }
  bool EnableST() const { return fEnableST; }
  void SetEnableST(bool v) { fEnableST = v; }
  std::int64_t msgcount() const { return fmsgcount.load(std::memory_order_relaxed); }
  rtl::TStringList* IPs() const { return fips; }

  tWatchEvent onWatches() const { return fonwatches; }
  void SetonWatches(tWatchEvent v) { fonwatches = v; }
  tliblogevent OnENabledChange() const { return fOnEnabledChange; }
  void SetOnENabledChange(tliblogevent v) { fOnEnabledChange = v; }
  tLogTestSend onLogSent() const;
  void SetonLogSent(tLogTestSend v);
  tLogTestSendSimples onLogSentSimples() const;
  void SetonLogSentSimples(tLogTestSendSimples v);
  tEHEvent onEH() const;
  void SetonEH(tEHEvent v);
  tAppLogEvent onAppLog() const;
  void SetonAppLog(tAppLogEvent v);
  // The program's own handler of broker text commands.
  tCommandEvent onCommand() const;
  void SetonCommand(tCommandEvent v);

  rtl::TStringList* LC() const { return FLC.get(); }
  rtl::TDateTime DefaultTimer;

 private:
  // Counts one message on this client, the module and the message watch.
  void CountMessage();
  void SendObject(const rtl::Variant& v, rtl::TObject* aobject, TgoLogLevel level,
                  int minVisibility);
  // Installs this client's gSent in CloudLog's OnMessageSent.
  void InstallSentHook();
  // The master hands the host events it is given on to every per-class logger.
  void ForEachIfMaster(const std::function<void(tlogtest*)>& f) const;

  bool fAutoexpand = false;
  std::string Fservice;
  std::string Fserver;
  std::unique_ptr<rtl::TStringList> fwatches;
  std::atomic<bool> FEnabled{false};
  bool flogtoserver = true;
  bool floglocal = false;
  bool Flogtodebug = false;
  std::string flogURI;
  tWatchEvent fonwatches;
  bool fDisableWatches = false;
  std::unique_ptr<rtl::TStringList> fdev;
  tliblogevent fOnEnabledChange;
  rtl::TObject* Fowner = nullptr;
  std::string fOwnerClass;
  std::atomic<std::int64_t> fmsgcount{0};
  std::atomic<tLogClassCFG*> FMyCFG{nullptr};
  rtl::TStringList* fips = nullptr;
  std::string finfostr;
  bool FEnableWatches = false;
  bool FEnableFullSTSend = false;
  bool fEnableST = false;
  tLogTestSend FonLogSent;
  tLogTestSendSimples FonLogSentSimples;
  double FClientid = 0;
  bool FConnected = false;
  std::string FAppVer;
  tEHEvent FonEH;
  tAppLogEvent FonAppLog;
  tCommandEvent FonCommand;
  bool FnoInfo = false;
  std::unique_ptr<rtl::TStringList> FLC;

  // Guards the texts and events that other threads read while the GUI
  // thread may set them (owner class, information text, host events).
  mutable std::mutex lock_;
  int watchSubscription_ = 0;
  bool subscribed_ = false;
};

// Per-class loggers by exact owner-class name; safe from any thread. Holds
// every logger for the life of the process.
class TLoggerRegistry {
 public:
  tlogtest* Find(const std::string& name) const;
  // The logger registered under name, made by make and added when missing.
  tlogtest* GetOrAdd(const std::string& name,
                     const std::function<std::unique_ptr<tlogtest>()>& make);
  std::size_t Count() const;
  // Calls f for every logger; f must not ask the registry for loggers.
  void ForEach(const std::function<void(tlogtest*)>& f) const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::unique_ptr<tlogtest>> items_;
};

// ---- Module-level state (created at start-up, lives until the process ends) ----
extern TLoggerRegistry* LoggerRegistry;
extern tLogCFG* LogConfig;
extern TWatch* Watcher;
extern tLogInfo* DeviceInfo;
extern tlogtest* MasterLogger;
extern tlogtest* logtest;
extern std::atomic<std::int32_t> TotalMessageCount;
extern std::atomic<bool> LoggingSuppressed;

// The per-class logger for the class of obj (or registered under name),
// created on first use.
tlogtest* ClassLogger(const rtl::TObject* obj);
tlogtest* NamedLogger(const std::string& name);

// Installs the client's loggers as the logging seam of the layers below;
// runs first in the module start-up, so that their loggers are the client's
// from the start.
void InstallLogServices();
// The module start-up; runs once from the module start-up sequence.
void InitLogTestModule();
// The module shutdown: stops the live-watch thread and waits for it. The
// module's objects stay, so late log calls still work.
void FinishLogTestModule();

// The broker host Init() uses when WISP_BROKER names none.
inline constexpr const char* DefaultBrokerHost = LoopbackBrokerHost;
// Where RunClient looks for the viewer when it is not beside the executable.
inline constexpr const char* FixedViewerPath = "/opt/wisp/wisp";

}  // namespace wisp
