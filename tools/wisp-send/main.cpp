// wisp-send: a small wisp client for trying the broker out, loading it, and
// for the tests that run both. It starts as Fernhollow does (modules,
// logtest.Init), logs one message of each kind (or a steady stream of texts),
// then runs a main loop until the broker's "quit" asks the application to
// terminate.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/liblogtest.h"
#include "cloudlogging/x.CloudLogging.Defaults.h"
#include "wisp/wisp.Modules.h"
#include "cloudlogging/x.CloudLogging.Messages.h"
#include "cloudlogging/x.CloudLogging.h"
#include "rtl/MessageManager.h"
#include "rtl/StringList.h"
#include "rtl/Thread.h"
#include "rtl/UIServices.h"
#include "tools/wisp-send/Stream.h"
#include "wisp/wisp.Log.h"

namespace {

const char* const USAGE =
    "Usage: wisp-send [--host HOST] [--port PORT] [--service NAME] [--wait SECONDS]\n"
    "                 [--count N [--interval MS] [--size BYTES]] [--tick MS]\n"
    "\n"
    "Connects the log client to the broker at tcp://HOST:PORT (default\n"
    "WISP_BROKER, else 127.0.0.1:7337; service \"test\"), logs a text, a warning, a string list,\n"
    "an object dump and some bytes, then serves the broker's commands (its live\n"
    "watches: the main loop's passes) until the broker sends 'cmd quit' (exit\n"
    "status 0) or SECONDS pass (default 60; exit status 3).\n"
    "\n"
    "  --count N       log N texts instead of the samples: a steady stream to\n"
    "                  load a broker; once the queue has drained (or SECONDS\n"
    "                  passed) print what was sent and dropped\n"
    "  --interval MS   milliseconds between two texts (default 0: at once)\n"
    "  --size BYTES    bytes of each text (default 100): \"#n \" and dots\n"
    "  --tick MS       every MS milliseconds, the classes shop.Basket, shop.Till\n"
    "                  and net.Link each log one message at every level, for\n"
    "                  switching classes from the broker ('classes', 'class')\n"
    "\n"
    "The text command 'echo TEXT' is answered with TEXT.\n";

struct TSendOptions {
  std::string Host = wisp::DefaultBrokerAddress().Host;
  int Port = wisp::DefaultBrokerAddress().Port;
  std::string Service = "test";
  int WaitSeconds = 60;
  int TickMs = 0;
  wisp::send::TStreamOptions Stream;
};

// Message boxes are printed: a tool has no one to click them away.
class TToolUIServices : public rtl::THeadlessUIServices {
 public:
  void ShowMessage(const std::string& text) override {
    THeadlessUIServices::ShowMessage(text);
    std::cout << "wisp-send: message: " << text << std::endl;
  }
};

template <class T>
bool ParseNumber(const std::string& AText, T& AValue, long long AMax = 65535) {
  char* end = nullptr;
  const long long value = std::strtoll(AText.c_str(), &end, 10);
  if (AText.empty() || *end != '\0' || value < 0 || value > AMax) return false;
  AValue = static_cast<T>(value);
  return true;
}

// Empty when understood; "help" for --help; otherwise the complaint.
std::string ParseOptions(const std::vector<std::string>& AArgs, TSendOptions& AOptions) {
  for (size_t i = 0; i < AArgs.size(); ++i) {
    const std::string& arg = AArgs[i];
    if (arg == "--help" || arg == "-h") return "help";
    if (i + 1 >= AArgs.size())
      return arg == "--host" || arg == "--port" || arg == "--service" || arg == "--wait" ||
                     arg == "--count" || arg == "--interval" || arg == "--size" ||
                     arg == "--tick"
                 ? arg + " needs a value"
                 : "unknown argument: " + arg;
    const std::string& value = AArgs[++i];
    if (arg == "--host") {
      AOptions.Host = value;
    } else if (arg == "--service") {
      AOptions.Service = value;
    } else if (arg == "--port") {
      if (!ParseNumber(value, AOptions.Port)) return "bad port: " + value;
    } else if (arg == "--wait") {
      if (!ParseNumber(value, AOptions.WaitSeconds)) return "bad number of seconds: " + value;
    } else if (arg == "--count") {
      if (!ParseNumber(value, AOptions.Stream.Count, 1LL << 40)) return "bad count: " + value;
    } else if (arg == "--interval") {
      if (!ParseNumber(value, AOptions.Stream.IntervalMs, 3600000)) return "bad interval: " + value;
    } else if (arg == "--tick") {
      if (!ParseNumber(value, AOptions.TickMs, 3600000) || AOptions.TickMs == 0)
        return "bad tick: " + value;
    } else if (arg == "--size") {
      if (!ParseNumber(value, AOptions.Stream.Size, 16 << 20)) return "bad size: " + value;
    } else {
      return "unknown argument: " + arg;
    }
  }
  return "";
}

void LogSamples() {
  using wisp::TLevel;
  wisp::tlogtest* log = wisp::logtest;
  log->Send(rtl::Variant(std::string("wisp-send says hello")), TLevel::xNormal);
  log->warn(rtl::Variant(std::string("a warning from wisp-send")));
  rtl::TStringList list;
  list.Add("one");
  list.Add("two words");
  list.Add("say \"hi\"");
  log->Send(std::string("a string list"), static_cast<const rtl::TStrings*>(&list));
  log->Send(rtl::Variant(std::string("the master logger")), log, TLevel::xNormal);
  // Binary data goes straight through the facade: the log client has no
  // form for it.
  wisp::CloudLog::Send("some bytes", std::vector<std::uint8_t>{0x00, 0x01, 'w', 'i', 's', 'p', 0xFF},
                       wisp::TgoLogLevel::Info, "", "wisp-send");
}

// A few named classes that log at every level on each tick, so that there
// are classes to switch and thresholds to set.
class TClassTicker {
 public:
  explicit TClassTicker(int AIntervalMs) : FInterval(AIntervalMs) {}

  void Tick() {
    if (FInterval.count() == 0 || std::chrono::steady_clock::now() < FNext) return;
    FNext = std::chrono::steady_clock::now() + FInterval;
    ++FCount;
    for (const wisp::Logger& log : FLoggers) {
      log.debug("{} tick {} at Info", log.name(), FCount);
      log.info("{} tick {} at FYI", log.name(), FCount);
      log.warn("{} tick {} at Warning", log.name(), FCount);
      log.error("{} tick {} at Error", log.name(), FCount);
    }
  }

 private:
  std::chrono::milliseconds FInterval;
  std::chrono::steady_clock::time_point FNext{};
  int FCount = 0;
  std::vector<wisp::Logger> FLoggers{wisp::Logger("shop.Basket"), wisp::Logger("shop.Till"),
                                     wisp::Logger("net.Link")};
};

// The tool's own text commands, beside the log client's: "echo TEXT".
class TToolCommands : public rtl::TObject {
 public:
  void Command(rtl::TObject*, const std::string& ACommand, std::string& AReply) {
    if (ACommand.rfind("echo ", 0) == 0) AReply = ACommand.substr(5);
  }
};

// Two watches of the tool's own, added where the broker's live-watch request
// is answered: on the main thread, in the main loop.
class TToolWatches {
 public:
  explicit TToolWatches(const std::int32_t& ALoops) {
    const std::thread::id mainThread = std::this_thread::get_id();
    FSubscription = rtl::TMessageManager::DefaultManager().SubscribeToMessage<wisp::TgoLiveWatchesMessage>(
        [&ALoops, mainThread](rtl::TObject*, const wisp::TgoLiveWatchesMessage& AMessage) {
          // The bus hands messages on as const; this one is made to be filled.
          auto& request = const_cast<wisp::TgoLiveWatchesMessage&>(AMessage);
          request.Add("main loop passes", ALoops, wisp::TgoWatchAlign::Right);
          request.Add("on the main thread", std::this_thread::get_id() == mainThread);
        });
  }
  ~TToolWatches() { rtl::TMessageManager::DefaultManager().Unsubscribe(FSubscription); }
  TToolWatches(const TToolWatches&) = delete;
  TToolWatches& operator=(const TToolWatches&) = delete;

 private:
  int FSubscription;
};

}  // namespace

int main(int argc, char** argv) {
  TSendOptions options;
  const std::string problem = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (problem == "help") {
    std::cout << USAGE;
    return 0;
  }
  if (!problem.empty()) {
    std::cerr << "wisp-send: " << problem << "\n" << USAGE;
    return 2;
  }

  wisp::ModuleScope modules;
  auto ui = std::make_shared<TToolUIServices>();
  rtl::SetUIServices(ui);

  std::int32_t loops = 0;
  TToolWatches watches(loops);
  TToolCommands commands;
  wisp::logtest->SetonCommand(wisp::tCommandEvent(&commands, &TToolCommands::Command));
  wisp::logtest->Init(options.Host, options.Service, options.Port);
  if (options.Stream.Count > 0) {
    const wisp::send::TStreamResult result =
        wisp::send::RunStream(options.Stream, std::chrono::seconds(options.WaitSeconds));
    std::cout << "wisp-send: " << wisp::send::StreamReport(options.Stream, result) << std::endl;
  } else {
    LogSamples();
  }
  std::cout << "wisp-send: logged to tcp://" << options.Host << ':' << options.Port
            << ", waiting for quit" << std::endl;

  // The main loop: run what the protocol thread hands to the main thread
  // (live watches) until the broker asks the application to terminate.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.WaitSeconds);
  TClassTicker ticker(options.TickMs);
  while (ui->TerminateRequests() == 0) {
    ticker.Tick();
    if (std::chrono::steady_clock::now() >= deadline) {
      std::cout << "wisp-send: no quit within " << options.WaitSeconds << " s" << std::endl;
      return 3;
    }
    rtl::CheckSynchronize(10);
    ++loops;
  }
  std::cout << "wisp-send: quit received" << std::endl;
  return 0;
}
