// A client process whose wisp/wisp.json switches logging off: the facade's
// own notices still reach the broker, the client's messages do not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "rtl/Files.h"
#include "tests/broker/BrokerKit.h"
#include "tests/broker/ProcessKit.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;
namespace fs = std::filesystem;

TEST(BrokerEndToEnd, AConfigurationFileSwitchesTheClientOff) {
  // A copy of the client in a folder of its own, with the file beside it.
  const fs::path dir = fs::temp_directory_path() / ("wisp_cfg_e2e_" + std::to_string(getpid()));
  fs::create_directories(dir / "wisp");
  const fs::path exe = dir / "wisp-send";
  fs::copy_file(WISP_SEND_EXE, exe, fs::copy_options::overwrite_existing);
  rtl::WriteAllText((dir / "wisp" / "wisp.json").string(), R"({"Enabled": false})");

  const std::string port = std::to_string(FreePort());
  const std::string endpoint = "tcp://127.0.0.1:" + port;
  {
    TChildProcess client(exe.string(), {"--port", port, "--service", "cfg", "--wait", "60"});
    ASSERT_TRUE(client.WaitFor("wisp-send: logged to " + endpoint)) << client.Output();
    TChildProcess broker(WISP_BROKER_EXE, {"--endpoint", endpoint});
    EXPECT_TRUE(broker.WaitFor(" Connect [] wisp-send#1: connected\n")) << broker.Output();
    // Sent by the facade itself, not by a client.
    EXPECT_TRUE(broker.WaitFor(" Info    [wisp-send] wisp-send#1: some bytes\n")) << broker.Output();
    // The client's messages went before this reply, had they gone at all.
    broker.WriteLine("ping");
    EXPECT_TRUE(broker.WaitFor(" Reply   [] wisp-send#1: ping reply: AllGood\n")) << broker.Output();
    EXPECT_EQ(broker.Output().find("!n="), std::string::npos) << broker.Output();
    EXPECT_EQ(broker.Output().find("wisp-send says hello"), std::string::npos) << broker.Output();

    broker.WriteLine("cmd quit");
    EXPECT_EQ(client.Wait(), 0) << client.Output();
    broker.WriteLine("exit");
    EXPECT_EQ(broker.Wait(), 0);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace wisp::broker
