// wisp-broker: a command-line log broker for wisp clients.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <optional>
#include <thread>

#include "client/liblogtest.Config.h"
#include "client/liblogtest.h"
#include "client/wisp.Modules.h"
#include "tools/wisp-broker/Broker.h"
#include "tools/wisp-broker/ClientTable.h"
#include "tools/wisp-broker/Console.h"
#include "tools/wisp-broker/LineReader.h"
#include "tools/wisp-broker/Options.h"
#include "tools/wisp-broker/Output.h"
#include "tools/wisp-broker/Stats.h"
#include "tools/wisp-broker/ZMQLogEcho.h"

namespace {

using namespace wisp::broker;

// Reads the console until end of input, "exit" or shutdown. "exit" raises
// SIGTERM so that the main thread, waiting for signals, ends the broker.
void RunConsole(TConsole& AConsole, const std::atomic<bool>& AStop) {
  TLineReader reader(STDIN_FILENO, AStop);
  std::string line;
  while (reader.Next(line) == TLineReader::TResult::Line) {
    if (!AConsole.Execute(line)) {
      ::kill(::getpid(), SIGTERM);
      return;
    }
  }
}

int RunBroker(const TBrokerOptions& AOptions, const sigset_t& ASignals) {
  wisp::ModuleScope modules;
  // The broker is a wisp process too: its own log client stays silent, so it
  // never logs to itself or to another broker.
  if (wisp::LogConfig != nullptr) wisp::LogConfig->SetEnabled(false);
  TOutput output(std::cout);
  TZMQLogEcho echo(output);
  TClientTable clients;
  TLogBroker broker(output, clients);
  TReceiptStats stats;
  broker.SetQuiet(AOptions.Quiet);
  if (AOptions.Stats) broker.SetStats(&stats);
  if (!broker.Start(AOptions.Endpoint)) {
    std::cerr << "wisp-broker: cannot bind " << AOptions.Endpoint << '\n';
    return 1;
  }
  output.Line("-- wisp-broker listening at " + AOptions.Endpoint + "; type help for commands");

  std::optional<TStatsReporter> reporter;
  if (AOptions.Stats) reporter.emplace(output, stats, clients);

  TConsole console(output, clients, broker);
  std::atomic<bool> stop{false};
  std::thread consoleThread(RunConsole, std::ref(console), std::cref(stop));
  int signal = 0;
  sigwait(&ASignals, &signal);
  stop = true;
  consoleThread.join();
  reporter.reset();
  output.Line("-- wisp-broker stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const TBrokerOptions options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.Error.empty()) {
    std::cerr << "wisp-broker: " << options.Error << "\nTry 'wisp-broker --help'.\n";
    return 2;
  }
  if (options.ShowHelp) {
    std::cout << UsageText();
    return 0;
  }

  // A reader that goes away must not kill the broker. The stop signals are
  // taken by the main thread alone, so every thread started below blocks
  // them; a shell that started us in the background may have set them to be
  // ignored, which would hide Ctrl-C.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  for (const int stopSignal : {SIGINT, SIGTERM, SIGHUP}) {
    ::signal(stopSignal, SIG_DFL);
    sigaddset(&signals, stopSignal);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    return RunBroker(options, signals);
  } catch (const std::exception& e) {
    std::cerr << "wisp-broker: " << e.what() << '\n';
    return 1;
  }
}
