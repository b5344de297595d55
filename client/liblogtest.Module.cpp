// The log client's module state, its start-up and the per-class logger lookups.

#include <mutex>

#include "client/liblogtest.Config.h"
#include "client/liblogtest.Msg.h"
#include "client/liblogtest.Watch.h"
#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.h"
#include "device/libloginfo.h"
#include "rtl/LogServices.h"
#include "rtl/TypeInfo.h"

namespace wisp {

TLoggerRegistry* LoggerRegistry = nullptr;
tLogCFG* LogConfig = nullptr;
TWatch* Watcher = nullptr;
tLogInfo* DeviceInfo = nullptr;
tlogtest* MasterLogger = nullptr;
tlogtest* logtest = nullptr;
std::atomic<std::int32_t> TotalMessageCount{0};
std::atomic<bool> LoggingSuppressed{false};

namespace {

// Owns the module state for the life of the process. Deliberately never
// destroyed: modules log until the very end, after static destructors.
struct TModuleState {
  std::unique_ptr<TLoggerRegistry> registry;
  std::unique_ptr<tLogCFG> config;
  std::unique_ptr<TWatch> watcher;
  std::unique_ptr<tLogInfo> deviceInfo;
  std::unique_ptr<tlogtest> master;
};

TModuleState& Module() {
  static TModuleState* state = new TModuleState;  // never freed, see above
  return *state;
}

std::mutex& RegistryInitLock() {
  static std::mutex lock;
  return lock;
}

// The classes readers create by name: the configuration and its entries,
// the kept messages and the device record. Registering again is harmless.
void RegisterPersistentClasses() {
  rtl::RegisterClasses({tLogCFG::StaticClass(), tLogClassCFG::StaticClass(),
                        tLogMsg::StaticClass(), tLogInfo::StaticClass()});
}

// Registry and configuration, made by whichever comes first: the module
// start-up or a logger lookup. The file is read once both are in place and
// the lock is released, so that a line the reader logs finds its logger.
void EnsureRegistry() {
  {
    std::lock_guard guard(RegistryInitLock());
    if (LoggerRegistry) return;
    RegisterPersistentClasses();  // before the configuration file is read
    TModuleState& m = Module();
    m.config = std::make_unique<tLogCFG>();
    LogConfig = m.config.get();
    // The cloud logger tells the configuration of every message it sent.
    CloudLog::SetOnMessageHandled(TgoMessageHandledEvent(LogConfig, &tLogCFG::HandleMessage));
    m.registry = std::make_unique<TLoggerRegistry>();
    LoggerRegistry = m.registry.get();
  }
  LogConfig->Load();
}

tlogtest* LoggerFor(const std::string& name) {
  EnsureRegistry();
  if (tlogtest* found = LoggerRegistry->Find(name)) return found;
  // Made and linked to its configuration entry under the registry's lock, so
  // no other thread sees a logger that is not yet switched as configured.
  return LoggerRegistry->GetOrAdd(name, [&name] {
    auto fresh = std::make_unique<tlogtest>(false);
    fresh->SetOwnerClass(name);
    return fresh;
  });
}

}  // namespace

// ---- TLoggerRegistry ----

tlogtest* TLoggerRegistry::Find(const std::string& name) const {
  std::lock_guard guard(lock_);
  auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second.get();
}

tlogtest* TLoggerRegistry::GetOrAdd(const std::string& name,
                                    const std::function<std::unique_ptr<tlogtest>()>& make) {
  std::lock_guard guard(lock_);
  auto& slot = items_[name];
  if (!slot) slot = make();
  return slot.get();
}

std::size_t TLoggerRegistry::Count() const {
  std::lock_guard guard(lock_);
  return items_.size();
}

void TLoggerRegistry::ForEach(const std::function<void(tlogtest*)>& f) const {
  std::lock_guard guard(lock_);
  for (const auto& item : items_) f(item.second.get());
}

// ---- Lookups ----

tlogtest* ClassLogger(const rtl::TObject* obj) {
  return LoggerFor(obj ? obj->ClassName() : std::string("nil"));
}

tlogtest* NamedLogger(const std::string& name) { return LoggerFor(name); }

// ---- The logging seam ----

namespace {

// The seam's loggers are the client's per-class loggers and its master.
class TClientLogServices : public rtl::TLogServices {
 public:
  rtl::TClassLog* Logger(const std::string& name) override { return NamedLogger(name); }
  rtl::TClassLog* Master() override { return logtest; }
};

}  // namespace

void InstallLogServices() {
  if (!std::dynamic_pointer_cast<TClientLogServices>(rtl::LogServices()))
    rtl::SetLogServices(std::make_shared<TClientLogServices>());
}

// ---- Start-up ----

void InitLogTestModule() {
  TotalMessageCount.store(0);
  TModuleState& m = Module();
  try {
    RegisterPersistentClasses();
    if (!m.deviceInfo) {
      m.deviceInfo = tLogInfo::createAndGet();
      DeviceInfo = m.deviceInfo.get();
    }
    EnsureRegistry();
    if (!m.watcher) {
      m.watcher = std::make_unique<TWatch>();
      Watcher = m.watcher.get();
      Watcher->Setmsgwatch(std::make_unique<TMsgWatch>());
      Watcher->AddObject(Watcher->msgwatch());
    }
    if (!m.master) {
      m.master = std::make_unique<tlogtest>(true);
      MasterLogger = m.master.get();
      MasterLogger->SetOwnerClass("MASTER");
      logtest = MasterLogger;
    }
  } catch (...) {
    // The module stays usable as far as it got.
  }
}

void FinishLogTestModule() {
  if (Watcher) Watcher->Stop();
}

}  // namespace wisp
