// wisp-broker and a client process (wisp-send, which logs through logtest
// and the cloud logger) running together.
#include <gtest/gtest.h>

#include "tests/broker/BrokerKit.h"
#include "tests/broker/ProcessKit.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;

TEST(BrokerEndToEnd, AClientProcessLogsAndObeysTheConsole) {
  // FreePort supplies one port; the client gets only the port and the broker the whole endpoint
  // built from it, so both meet on 127.0.0.1.
  const std::string port = std::to_string(FreePort());
  const std::string endpoint = "tcp://127.0.0.1:" + port;

  // The client starts first: what it logs before the broker is up arrives
  // once the broker listens.
  TChildProcess client(WISP_SEND_EXE, {"--port", port, "--service", "e2e", "--wait", "60"});
  // ASSERT ends the test with the client's output if the client never reports logging, so the
  // broker is only started after the client has logged.
  ASSERT_TRUE(client.WaitFor("wisp-send: logged to " + endpoint)) << client.Output();
  // --no-db and --no-http leave only the console, so every check below reads the broker's printed
  // output.
  TChildProcess broker(WISP_BROKER_EXE, {"--endpoint", endpoint, "--no-db", "--no-http"});

  // A missing part fails the check but the test goes on, printing the broker's output so far.
  const auto expect = [&](const std::string& APart) {
    EXPECT_TRUE(broker.WaitFor(APart)) << "missing: " << APart << "\n" << broker.Output();
  };
  // The pid in the connect line must be the client process's own pid.
  expect("-- client #1 connected: wisp-send (pid " + std::to_string(client.Pid()) +
         "), service \"e2e\"\n");
  expect(" Connect [] wisp-send#1: connected\n");
  // Only the start of this record and of its cpu line is matched.
  expect(" FYI     [MASTER] wisp-send#1: !n=");
  expect("\n    cpu=");
  expect(" FYI     [MASTER] wisp-send#1: wisp-send says hello\n");
  expect(" Warning [MASTER] wisp-send#1: a warning from wisp-send\n");
  expect(" Info    [MASTER] wisp-send#1: a string list (3)\n    - one\n    - two words\n"
         "    - say \"hi\"\n");
  expect(" FYI     [MASTER] wisp-send#1: the master logger\n    {\n      \"@Class\": \"tlogtest\"");
  expect(" Info    [wisp-send] wisp-send#1: some bytes\n    7 bytes:\n      000000  00 01 77 69 73 70 FF");

  // Each command written to the broker's console goes to client #1, and its answer is printed as a
  // Reply line.
  broker.WriteLine("ping");
  expect(" Reply   [] wisp-send#1: ping reply: AllGood\n");
  broker.WriteLine("info");
  expect(" Reply   [] wisp-send#1: info reply:\n    !n=");
  // cmd passes its text on: the client first logs it as CommandIn, then replies.
  broker.WriteLine("cmd Hello there");
  expect(" FYI     [MASTER] wisp-send#1: CommandIn Hello there\n");
  expect(" Reply   [] wisp-send#1: cmd reply: All Good\n");
  broker.WriteLine("mem");
  // Only the end of the mem answer is matched.
  expect(" bytes in use, 0 classes\n");
  broker.WriteLine("watches");
  // Gathered on the client's main thread, in its main loop.
  expect(" Reply   [] wisp-send#1: watches reply: ");
  expect("\n    main loop passes = ");
  expect("\n    on the main thread = True\n");

  // cmd quit makes the client log Application.Terminate, print that quit was received and exit
  // with status 0.
  broker.WriteLine("cmd quit");
  expect(" FYI     [MASTER] wisp-send#1: Application.Terminate\n");
  EXPECT_EQ(client.Wait(), 0) << client.Output();
  EXPECT_TRUE(client.Printed("wisp-send: quit received")) << client.Output();

  // exit ends the broker, which must also exit with status 0.
  broker.WriteLine("exit");
  EXPECT_EQ(broker.Wait(), 0);
}

}  // namespace
}  // namespace wisp::broker
