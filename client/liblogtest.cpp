// The log client object: state, connecting, the information text, broker
// commands and the small queries. Sending is in liblogtest.Send.cpp, the
// module state and start-up in liblogtest.Module.cpp.

#include "client/liblogtest.h"

#include "rtl/Locked.h"
#include "client/liblogtest.Watch.h"
#include "rtl/Convert.h"
#include "rtl/Files.h"
#include "rtl/Format.h"
#include "rtl/MessageManager.h"
#include "rtl/SysInfo.h"
#include "rtl/Text.h"
#include "rtl/UIServices.h"
#include "cloudlogging/x.CloudLogging.Defaults.h"
#include "cloudlogging/x.CloudLogging.h"
#include "client/liblogtest.ClassControl.h"
#include "device/libloginfo.h"

namespace wisp {

// With(TW()) follows OwnerClass, marking it as a TW property that a TWatch samples.
RTL_DESCRIBE(tlogtest, "liblogtest") {
  c.Published()
      .Property("OwnerClass", &tlogtest::OwnerClass, &tlogtest::SetOwnerClass)
      .With(TW())
      .Property("Enabled", &tlogtest::Enabled, &tlogtest::SetEnabled)
      .Property("msgcount", &tlogtest::msgcount)
      .Property("logtoserver", &tlogtest::logtoserver, &tlogtest::Setlogtoserver)
      .Property("logtodebug", &tlogtest::logtodebug, &tlogtest::Setlogtodebug)
      .Property("LogURI", &tlogtest::LogURI)
      .Property("noInfo", &tlogtest::noInfo, &tlogtest::SetnoInfo);
}

namespace {
// Ends each key=value line of the info text.
const char* const kCRLF = "\r\n";
}  // namespace

tlogtest::tlogtest(bool aenabled)
    : fwatches(std::make_unique<rtl::TStringList>()),
      fdev(std::make_unique<rtl::TStringList>()),
      FLC(std::make_unique<rtl::TStringList>()) {
  SetEnabled(aenabled);
  // Logging to the server is on from construction.
  flogtoserver = true;
  // Machines of the developers, where the client may behave as on a test bench.
  fdev->Add("WISP LABS");
  fdev->Add("FERNHOLLOW-DEV");
  fdev->Add("10.11.12.13");
  fEnableST = true;
  FEnableFullSTSend = true;
  // Every cloud logger created from now on gets this client's command handler; the destructor
  // removes the hook if it still points here.
  CloudLog::SetOnLoggerCreated(TgoLoggerCreatedEvent(this, &tlogtest::AttachToCloudLogger));
}

tlogtest::~tlogtest() {
  // The subscription is dropped only if one was made.
  if (subscribed_) rtl::TMessageManager::DefaultManager().Unsubscribe(watchSubscription_);
  // Hooks must not point at a client that is gone.
  if (CloudLog::OnLoggerCreated().Data() == this) CloudLog::SetOnLoggerCreated(nullptr);
  if (CloudLog::OnMessageSent().Data() == this) CloudLog::SetOnMessageSent(nullptr);
}

// ---- Connection ----

void tlogtest::Init(const std::string& aserver, const std::string& aservice,
                    std::int32_t aport) {
  try {
    const std::string uri = "tcp://" + aserver + ":" + rtl::IntToStr(aport);
    // The connection is made before the fields are stored. If it throws, the URI and server keep
    // their old values and the failure is only shown as a message, never raised.
    CloudLog::Connect(uri, aservice);
    {
      std::lock_guard guard(lock_);
      flogURI = uri;
      Fserver = aserver;
      Fservice = aservice;
    }
    CloudLog::SetLogLevel(TgoLogLevel::Info);
    // Enabling comes before the first Send, so the info text goes out as the first message.
    SetEnabled(true);
    Send(GetInfoStr(), xNormal);
    // Records the connection time in the message statistics, when the watcher has them.
    if (Watcher && Watcher->msgwatch()) Watcher->msgwatch()->Setconnected(rtl::Now());
  } catch (const std::exception& e) {
    rtl::ShowMessage(std::string("Wisp init failed ") + e.what());
  }
}

void tlogtest::Init() {
  const TBrokerAddress broker = DefaultBrokerAddress();
  // Uses the default broker host and port with the service "test".
  Init(broker.Host, "test", broker.Port);
}

void tlogtest::Init(const std::string& aserver) {
  Init(aserver, "test", DefaultBrokerAddress().Port);
}

void tlogtest::InitNoInfo(const std::string& aserver, const std::string& aservice,
                          std::int32_t aport) {
  // FnoInfo stays set, so later GetInfoStr calls also skip device details.
  FnoInfo = true;
  Init(aserver, aservice, aport);
}

void tlogtest::disConnect() {
  CloudLog::Disconnect();
  {
    std::lock_guard guard(lock_);
    // Clearing the cached text makes the next GetInfoStr rebuild it.
    finfostr.clear();
  }
  SetEnabled(false);
}

// ---- State ----

bool tlogtest::Enabled() const {
  // Global suppression overrides everything. Next comes the class configuration, when one is
  // attached; only without it does the local flag decide.
  if (LoggingSuppressed.load(std::memory_order_relaxed)) return false;
  if (tLogClassCFG* cfg = MyCFG()) return cfg->enable();
  return FEnabled.load(std::memory_order_relaxed);
}

bool tlogtest::Allows(TgoLogLevel level) const {
  if (!Enabled()) return false;
  const tLogClassCFG* cfg = MyCFG();
  // Without a class configuration or a LogConfig, every level passes.
  if (!cfg || !LogConfig) return true;
  const std::int32_t min = LogConfig->EffectiveMinLevel(*cfg);
  // NoMinLevel disables the threshold. With a minimum of 2, levels 2 and above pass and lower ones
  // are dropped.
  return min == NoMinLevel || static_cast<std::int32_t>(level) >= min;
}

void tlogtest::SetEnabled(bool value) {
  FEnabled.store(value, std::memory_order_relaxed);
  // Both flags are written so that they agree; Enabled reads the configuration whenever one is
  // attached.
  if (tLogClassCFG* cfg = MyCFG()) cfg->Setenable(value);
}

std::string tlogtest::OwnerClass() const {
  try {
    std::lock_guard guard(lock_);
    return fOwnerClass;
  } catch (...) {
    return "Error";
  }
}

void tlogtest::SetOwnerClass(const std::string& value) {
  rtl::WriteLocked(lock_, fOwnerClass, value);
  if (!value.empty()) {
    // Attaches the per-class configuration for this owner name, when a LogConfig exists.
    SetMyCFG(LogConfig ? LogConfig->GetClass(value) : nullptr);
  } else {
    SetMyCFG(nullptr);
    rtl::ShowMessage("This should never happen");
  }
  if (value == "MASTER" && LogConfig) {
    if (LogConfig->Master()) rtl::ShowMessage("This should never happen either");
    // An owner named "MASTER" registers this client as the configuration's master.
    LogConfig->SetMaster(this);
  }
}

void tlogtest::SetMyCFG(tLogClassCFG* entry) {
  FMyCFG.store(entry, std::memory_order_release);
  if (entry) {
    // The local flag takes the configuration's value, and the configuration gets a pointer back to
    // this client; a null entry leaves the flag unchanged.
    FEnabled.store(entry->enable(), std::memory_order_relaxed);
    entry->SetLogger(this);
  }
}

std::string tlogtest::GetInfoStr() {
  {
    std::lock_guard guard(lock_);
    if (!finfostr.empty()) {
      // A cached text is returned as is, and it is published again as the client information.
      SetClientInfoText(finfostr);
      return finfostr;
    }
  }
  // Device details are refreshed unless the client was set up without info.
  if (!FnoInfo && DeviceInfo) DeviceInfo->GetInfoIf();
  const std::string computer = rtl::ComputerName();
  const std::string user = rtl::UserName();
  // For computer PC1 and user u1, the first line is "!n=PC1 (u1)".
  std::string text = "!n=" + computer + " (" + user + ")" + kCRLF;
  text += "cpu=" + computer + kCRLF;
  text += "user=" + user + kCRLF;
  text += "exe=" + rtl::ExecutablePath() + kCRLF;
  if (!FnoInfo && DeviceInfo) {
    rtl::TStringList* lines = DeviceInfo->SL();
    for (int i = 0; lines && i < lines->Count(); ++i) text += (*lines)[i] + kCRLF;
  }
  // The built text is cached, so later calls return it until disConnect or SetInfoStr replaces it.
  rtl::WriteLocked(lock_, finfostr, text);
  SetClientInfoText(text);
  return text;
}

void tlogtest::SetInfoStr(const std::string& v) { rtl::WriteLocked(lock_, finfostr, v); }

std::string tlogtest::GetDeviceInfo() {
  const rtl::TVersionInfo ver = rtl::VersionInfo();
  const rtl::TFileVersion& fv = ver.FileVersion;
  const std::string summary =
      rtl::Format("%s Version: %s, Device: %s (%s)", ver.InternalName,
                  rtl::Format("%d.%d.%d", fv.Major, fv.Minor, fv.Release),
                  rtl::ComputerName(), rtl::MachineId());
  // Yields "Ver: ", the application version, the user name, then the internal name with its
  // major.minor.release version, the computer name and the machine id.
  return "Ver: " + AppVer() + " " + rtl::UserName() + " " + summary;
}

void tlogtest::SendDeviceInfo() {
  if (Enabled()) Send(GetDeviceInfo(), xNormal);
}

void tlogtest::NewInfo() {
  try {
    if (!DeviceInfo) throw rtl::Exception("No device record");
    DeviceInfo->GetInfo();
    // A failed rendering is reported as such, never as stale JSON.
    if (!DeviceInfo->ParseError().empty()) error(DeviceInfo->ParseError(), xError);
    else Send(DeviceInfo->json(), xNormal);
  } catch (const std::exception& e) {
    error(e.what(), xError);
  }
}

bool tlogtest::isMine(const rtl::TObject* aObject) const {
  const tLogClassCFG* cfg = MyCFG();
  if (!cfg || !aObject) return false;
  // Class names are compared in lower case; without a configuration or an object, the answer is
  // false.
  return cfg->OwnerClassLC() == rtl::LowerCase(aObject->ClassName());
}

std::string tlogtest::cpu() const { return rtl::UpperCase(rtl::ComputerName()); }

bool tlogtest::isDev() const {
  auto listed = [this](const std::string& s) {
    for (int i = 0; i < fdev->Count(); ++i)
      if (rtl::SameText((*fdev)[i], s)) return true;
    return false;
  };
  if (listed(cpu())) return true;
  // The upper-cased computer name, then the device IP, is matched against the list, letters
  // compared without regard to case.
  return DeviceInfo && listed(DeviceInfo->DeviceIP());
}

bool tlogtest::RunClient() {
  const std::string beside = rtl::JoinPath(rtl::ExecutableFolder(), "wisp", '/');
  // The viewer is accepted either as "wisp" next to the executable or at FixedViewerPath.
  if (rtl::FileExists(beside) || rtl::FileExists(FixedViewerPath)) return true;
  rtl::ShowMessage("Cannot find client");
  return false;
}

double tlogtest::Clientid() const { return CloudLog::GetClientID(); }

bool tlogtest::Connected() const { return CloudLog::Logger() != nullptr; }

TZMQState tlogtest::State() const { return CloudLog::LoggerState(); }

void tlogtest::HandleCommand(rtl::TObject* sender, const std::string& acmd, std::string& r) {
  Send("CommandIn " + acmd, xNormal);
  // Reserved commands are answered here and never reach the onCommand handler.
  if (IsReservedCommand(acmd)) {
    r = AnswerReservedCommand(acmd);
    return;
  }
  // "quit" and "init" are matched in any letter case; the handler below still receives the
  // original text and may set the reply r.
  const std::string cmd = rtl::LowerCase(acmd);
  if (cmd == "quit") {
    Send("Application.Terminate", xNormal);
    rtl::ApplicationTerminate();
  } else if (cmd == "init") {
    Send(GetInfoStr(), xNormal);
  }
  if (tCommandEvent handler = onCommand()) handler(sender, acmd, r);
}

void tlogtest::AttachToCloudLogger(rtl::TObject* /*sender*/, TgoCloudLogger* ALogger) {
  // Every new cloud logger routes its incoming commands to HandleCommand.
  if (ALogger) ALogger->SetonTolmCmd(tgoCommandInEvent(this, &tlogtest::HandleCommand));
}

// ---- Events ----

tLogTestSend tlogtest::onLogSent() const { return rtl::ReadLocked(lock_, FonLogSent); }

void tlogtest::SetonLogSent(tLogTestSend v) {
  rtl::WriteLocked(lock_, FonLogSent, v);
  // Setting either sent-event installs gSent as the cloud logging hook again, replacing any hook
  // that was there.
  InstallSentHook();
}

tLogTestSendSimples tlogtest::onLogSentSimples() const { return rtl::ReadLocked(lock_, FonLogSentSimples); }

void tlogtest::SetonLogSentSimples(tLogTestSendSimples v) {
  rtl::WriteLocked(lock_, FonLogSentSimples, v);
  InstallSentHook();
}

void tlogtest::InstallSentHook() {
  CloudLog::SetOnMessageSent(TgoMessageSentEvent(this, &tlogtest::gSent));
}

tEHEvent tlogtest::onEH() const { return rtl::ReadLocked(lock_, FonEH); }

void tlogtest::SetonEH(tEHEvent v) {
  rtl::WriteLocked(lock_, FonEH, v);
  // On the master logger the handler is also passed to every logger in the registry; any other
  // logger sets only its own.
  ForEachIfMaster([&v](tlogtest* logger) { logger->SetonEH(v); });
}

tAppLogEvent tlogtest::onAppLog() const { return rtl::ReadLocked(lock_, FonAppLog); }

void tlogtest::SetonAppLog(tAppLogEvent v) {
  rtl::WriteLocked(lock_, FonAppLog, v);
  ForEachIfMaster([&v](tlogtest* logger) { logger->SetonAppLog(v); });
}

tCommandEvent tlogtest::onCommand() const { return rtl::ReadLocked(lock_, FonCommand); }

void tlogtest::SetonCommand(tCommandEvent v) { rtl::WriteLocked(lock_, FonCommand, v); }

void tlogtest::ForEachIfMaster(const std::function<void(tlogtest*)>& f) const {
  // Does nothing unless this client is the master and a registry exists.
  if (this == MasterLogger && LoggerRegistry) LoggerRegistry->ForEach(f);
}

}  // namespace wisp
