// wisp-broker: a command-line log broker for wisp clients.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "mq/ZMQ.API.h"
#include "mq/ZMQ.Certificate.h"
#include "tools/wisp-broker/Broker.h"
#include "tools/wisp-broker/ClientTable.h"
#include "tools/wisp-broker/Console.h"
#include "tools/wisp-broker/LineReader.h"
#include "tools/wisp-broker/LinkSecurity.h"
#include "tools/wisp-broker/Options.h"
#include "tools/wisp-broker/Output.h"
#include "tools/wisp-broker/Stats.h"
#include "tools/wisp-broker/StoreSearch.h"
#include "tools/wisp-broker/StoreWriter.h"
#include "tools/wisp-broker/ViewerHub.h"
#include "tools/wisp-broker/ViewerServer.h"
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

// The log store's writer; nullptr with --no-db. Raises EStoreRefused for a
// file that is no log of ours.
std::unique_ptr<TStoreWriter> StartStore(const TBrokerOptions& AOptions, TOutput& AOutput) {
  if (AOptions.Database.empty()) return nullptr;
  TStoreSettings settings;
  settings.Path = AOptions.Database;
  settings.Endpoint = AOptions.Endpoint;
  settings.KeepDays = AOptions.KeepDays;
  settings.KeepMB = AOptions.KeepMB;
  auto store = std::make_unique<TStoreWriter>(settings, AOutput);
  store->Start();
  return store;
}

// The viewer is a second way in: when its address is taken the broker still
// receives, prints and stores, and says so.
std::unique_ptr<TViewerServer> StartViewer(const TBrokerOptions& AOptions, TViewerHub& AHub,
                                           const TClientTable& AClients, TLogBroker& ABroker,
                                           TOutput& AOutput) {
  TViewerSettings settings;
  settings.Host = AOptions.HttpHost;
  settings.Port = AOptions.HttpPort;
  settings.Token = AOptions.HttpToken;
  settings.Database = AOptions.Database;
  auto viewer = std::make_unique<TViewerServer>(settings, AHub, AClients, ABroker);
  std::string error;
  if (!viewer->Start(error)) {
    AOutput.Line("!! " + error + "; the broker runs without its viewer");
    return nullptr;
  }
  // A token the broker made is shown whole: this terminal is the only place
  // it is known. One that was given stays out of the output.
  AOutput.Line("-- viewer at " + viewer->Url() +
               (AOptions.HttpTokenMade    ? "?token=" + AOptions.HttpToken
                : AOptions.HttpToken.empty() ? std::string()
                                             : std::string("?token=(the token)")));
  return viewer;
}

int RunBroker(const TBrokerOptions& AOptions, const sigset_t& ASignals) {
  // The broker has no log client of its own (so it never logs to itself or
  // to another broker, and reads or makes no wisp/ folder); of the module
  // start-up it needs only the ZeroMQ binding. Raises when libzmq cannot be
  // loaded.
  wisp::InitializeZMQ();
  TOutput output(std::cout);
  TZMQLogEcho echo(output);
  TClientTable clients;
  // The sinks are made before the broker: it hands them records until it is gone.
  std::unique_ptr<TStoreWriter> store;
  try {
    store = StartStore(AOptions, output);
  } catch (const EStoreRefused& e) {
    std::cerr << "wisp-broker: " << e.what() << "\nGive another file with --db, or --no-db.\n";
    return 1;
  }
  auto hub = AOptions.HttpHost.empty() ? nullptr : std::make_unique<TViewerHub>();
  // What the broker's threads call (the statistics sink, the key check) is
  // made before it, so that it is still whole while the broker stops.
  TReceiptStats stats;
  std::optional<TAllowList> allowed;
  TLogBroker broker(output, clients);
  if (AOptions.Curve) {
    if (!AOptions.AllowFolder.empty()) {
      allowed.emplace(AOptions.AllowFolder, output);
      allowed->Reload();
    }
    broker.UseCurve(BrokerCertificateFile(AOptions.DataFolder),
                    allowed ? std::function<bool(const std::string&)>(
                                  [&allowed](const std::string& AKey) {
                                    return allowed->Admits(AKey);
                                  })
                            : nullptr);
  } else if (!IsLocalEndpoint(AOptions.Endpoint)) {
    output.Line("!! the link at " + AOptions.Endpoint +
                " is plain (--allow-plain): whoever reaches it may log here and read or "
                "send commands");
  }
  if (store) broker.AddSink(*store);
  auto viewer = hub ? StartViewer(AOptions, *hub, clients, broker, output) : nullptr;
  if (viewer) broker.AddSink(*hub);
  broker.SetQuiet(AOptions.Quiet);
  if (AOptions.Stats) broker.AddSink(stats);
  if (!broker.Start(AOptions.Endpoint, AOptions.MaxMessageBytes)) {
    std::cerr << "wisp-broker: cannot bind " << AOptions.Endpoint << '\n';
    return 1;
  }
  output.Line("-- wisp-broker listening at " + AOptions.Endpoint +
              (AOptions.Curve ? " (Curve, key " +
                                    wisp::TZCertificate(BrokerCertificateFile(AOptions.DataFolder))
                                        .PublicTxt() +
                                    (allowed ? ", known clients only)" : ")")
                              : std::string()) +
              "; type help for commands");

  std::optional<TStatsReporter> reporter;
  if (AOptions.Stats) reporter.emplace(output, stats, clients);

  TConsole console(output, clients, broker);
  if (store) {
    console.SetSearch([&](std::string_view ATerms) {
      SearchStore(AOptions.Database, ATerms, output, output, true);
    });
  }
  std::atomic<bool> stop{false};
  std::thread consoleThread(RunConsole, std::ref(console), std::cref(stop));
  int signal = 0;
  // With --allow, SIGHUP reads the folder of keys again.
  while (sigwait(&ASignals, &signal) == 0 && signal == SIGHUP && allowed) allowed->Reload();
  stop = true;
  consoleThread.join();
  reporter.reset();
  viewer.reset();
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
  if (options.PrintKey) {
    try {
      wisp::InitializeZMQ();
      const std::string file = BrokerCertificateFile(options.DataFolder);
      std::cout << wisp::LoadOrCreateCertificate(file)->PublicTxt() << '\n';
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "wisp-broker: " << e.what() << '\n';
      return 1;
    }
  }
  if (options.Query) {
    TOutput found(std::cout), errors(std::cerr);
    switch (SearchStore(options.Database, options.QueryTerms, found, errors, false)) {
      case TSearchResult::Found: return 0;
      case TSearchResult::BadTerms: return 2;
      case TSearchResult::StoreFailed: return 1;
    }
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
