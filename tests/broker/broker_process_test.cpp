// The built wisp-broker as a process: options, binding, the console, and
// clients that send before it is up.
#include <gtest/gtest.h>

#include "tests/broker/BrokerKit.h"
#include "tests/broker/ProcessKit.h"
#include "tests/broker/StoreKit.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;
using namespace std::chrono_literals;

std::string Endpoint(int APort) { return "tcp://127.0.0.1:" + std::to_string(APort); }

// Starts the broker and waits until it listens.
std::unique_ptr<TChildProcess> StartBroker(const std::string& AEndpoint) {
  // Returned as a pointer so a test can end the process at a point it chooses, as the restart test
  // does with a scope. Destroying a TChildProcess that has not exited kills it with SIGKILL first.
  auto broker = std::make_unique<TChildProcess>(
      WISP_BROKER_EXE, std::vector<std::string>{"--endpoint", AEndpoint, "--no-db", "--no-http"});
  // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
  // void. A broker that never listens is still returned, and the test's later checks then fail
  // with its output attached.
  EXPECT_TRUE(broker->WaitFor("-- wisp-broker listening at " + AEndpoint)) << broker->Output();
  return broker;
}

TEST(BrokerProcess, HelpAndBadArguments) {
  TChildProcess help(WISP_BROKER_EXE, {"--help"});
  // Wait comes first: once the child has exited, it also waits until the reader has seen the end
  // of the output, so the whole usage text is there to search.
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_TRUE(help.WaitFor("Usage: wisp-broker [--endpoint ENDPOINT]")) << help.Output();
  EXPECT_TRUE(help.Printed("cmd TEXT"));

  // --port is refused here as an unknown argument, and the broker exits with code 2 rather than
  // the 0 that --help gives.
  TChildProcess bad(WISP_BROKER_EXE, {"--port", "1"});
  EXPECT_EQ(bad.Wait(), 2);
  EXPECT_TRUE(bad.WaitFor("wisp-broker: unknown argument: --port")) << bad.Output();
}

TEST(BrokerProcess, AnEndpointInUseIsReported) {
  // A raw ROUTER socket holds a free endpoint first, so the broker's own bind on it fails and the
  // broker exits with code 1.
  wisp::test::RawPeer holder(ZMQ_ROUTER);
  const std::string endpoint = holder.BindAny();
  TChildProcess broker(WISP_BROKER_EXE, {"--endpoint", endpoint, "--no-db", "--no-http"});
  EXPECT_EQ(broker.Wait(), 1);
  EXPECT_TRUE(broker.WaitFor("wisp-broker: cannot bind " + endpoint)) << broker.Output();
}

TEST(BrokerProcess, ServesAClientFromTheConsoleAndStopsOnSignal) {
  const std::string endpoint = Endpoint(FreePort());
  auto broker = StartBroker(endpoint);
  TRawClient client(endpoint);
  client.SendRecord("test", LogRecord("hello broker"));
  // The expected line is how the record built by LogRecord prints: its time, Warning level, class
  // TProbe, and app name with the client's number.
  ASSERT_TRUE(broker->WaitFor("12:00:00.000 Warning [TProbe] probe#1: hello broker\n"))
      << broker->Output();

  broker->WriteLine("ping");
  // A command arrives as five frames: an empty delimiter, one command byte, the service, the
  // encoded command and a checksum. Frame 2 must echo the service this client sent on.
  const Frames command = client.Receive();
  ASSERT_EQ(command.size(), 5u);
  EXPECT_EQ(command[2], "test");
  // A record whose DataFormat is LOG_COMMAND_PING is printed as a ping reply, with Data shown as
  // text.
  TgoLogMessageProtocol reply = LogRecord("");
  reply.DataFormat = LOG_COMMAND_PING;
  reply.Data = {'A', 'l', 'l', 'G', 'o', 'o', 'd'};
  client.SendRecord("test", reply);
  EXPECT_TRUE(broker->WaitFor("probe#1: ping reply: AllGood\n")) << broker->Output();

  broker->WriteLine("clients");
  // "2 messages" counts the first record and the ping reply, and pid 77 is LogRecord's process id.
  EXPECT_TRUE(broker->WaitFor("* #1  probe  pid 77  service \"test\"  2 messages"))
      << broker->Output();

  broker->Signal(SIGINT);
  // SIGINT ends the broker normally, with exit code 0 and a "stopped" line.
  EXPECT_EQ(broker->Wait(), 0);
  EXPECT_TRUE(broker->WaitFor("-- wisp-broker stopped\n")) << broker->Output();
}

// The broker runs no log client: beside its executable (here a copy in a
// folder of its own) it makes no wisp/ folder for a configuration.
TEST(BrokerProcess, MakesNoWispFolderBesideItself) {
  // The copy lives in a fresh temporary folder, so a wisp folder found there could only have been
  // made by this run. The folder is removed when dir goes out of scope.
  TTempDir dir;
  const std::string exe = dir.File("wisp-broker");
  std::filesystem::copy_file(WISP_BROKER_EXE, exe);
  const std::string endpoint = Endpoint(FreePort());
  TChildProcess broker(exe, {"--endpoint", endpoint, "--no-db", "--no-http"});
  ASSERT_TRUE(broker.WaitFor("-- wisp-broker listening at " + endpoint)) << broker.Output();
  TRawClient client(endpoint);
  client.SendRecord("test", LogRecord("from a copy"));
  EXPECT_TRUE(broker.WaitFor("probe#1: from a copy")) << broker.Output();
  broker.Signal(SIGTERM);
  EXPECT_EQ(broker.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("wisp")));
}

TEST(BrokerProcess, ExitOnTheConsoleAndEndOfInput) {
  const std::string endpoint = Endpoint(FreePort());
  auto broker = StartBroker(endpoint);
  // Without input the broker keeps serving.
  broker->CloseInput();
  // Wait gives an empty optional while the process still runs, so this checks that closing
  // standard input did not end the broker within 200 ms.
  EXPECT_FALSE(broker->Wait(200ms));
  TRawClient client(endpoint);
  client.SendRecord("test", LogRecord("after input ended"));
  EXPECT_TRUE(broker->WaitFor("probe#1: after input ended")) << broker->Output();
  broker->Signal(SIGTERM);
  EXPECT_EQ(broker->Wait(), 0);

  auto second = StartBroker(Endpoint(FreePort()));
  // Only the console's exit command ends this second broker, and it still reports success.
  second->WriteLine("exit");
  EXPECT_EQ(second->Wait(), 0);
}

TEST(BrokerProcess, MessagesSentBeforeTheBrokerStartsOrWhileItRestartsArrive) {
  const std::string endpoint = Endpoint(FreePort());
  // The client connects to an endpoint nobody listens on yet. Its record stays queued on the
  // client socket until a broker binds there.
  TRawClient client(endpoint);
  client.SendRecord("test", LogRecord("sent before the broker"));
  {
    // The scope destroys this broker once it has exited, so the second one can bind the same
    // endpoint.
    auto broker = StartBroker(endpoint);
    EXPECT_TRUE(broker->WaitFor("probe#1: sent before the broker")) << broker->Output();
    broker->Signal(SIGTERM);
    EXPECT_EQ(broker->Wait(), 0);
  }
  // Sent while nothing listens. The new broker has its own client table, so the same client is
  // numbered #1 again.
  client.SendRecord("test", LogRecord("sent while it was down"));
  auto broker = StartBroker(endpoint);
  EXPECT_TRUE(broker->WaitFor("probe#1: sent while it was down")) << broker->Output();
}

}  // namespace
}  // namespace wisp::broker
