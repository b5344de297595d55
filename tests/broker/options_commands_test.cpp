// Command line and console command parsing of the broker.
#include <gtest/gtest.h>

#include "tools/wisp-broker/Commands.h"
#include "tools/wisp-broker/Options.h"
#include "tools/wisp-broker/ShownData.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker {
namespace {

// Checks the broker's two parsers and what they feed. ParseOptions turns command-line arguments
// into a TBrokerOptions holding an endpoint, flags and an Error text. ParseCommandLine turns a
// console line into a TConsoleCommand holding a verb, a client target, text or numbers, and an
// Error. BuildRequest maps a parsed command to the broker command number and argument bytes sent
// to a client. UsageText must mention every option and verb.
TEST(BrokerOptions, DefaultsAndEndpointForms) {
  EXPECT_EQ(ParseOptions({}).Endpoint, "tcp://127.0.0.1:7337");
  EXPECT_FALSE(ParseOptions({}).ShowHelp);
  EXPECT_FALSE(ParseOptions({}).Curve);
  EXPECT_EQ(ParseOptions({"--endpoint", "tcp://127.0.0.1:5555"}).Endpoint, "tcp://127.0.0.1:5555");
  EXPECT_EQ(ParseOptions({"-e", "ipc:///tmp/b"}).Endpoint, "ipc:///tmp/b");
  EXPECT_EQ(ParseOptions({"--endpoint=tcp://*:9000", "--curve"}).Endpoint, "tcp://*:9000");
  EXPECT_TRUE(ParseOptions({"--help"}).ShowHelp);
  EXPECT_TRUE(ParseOptions({"-h"}).ShowHelp);
}

// An endpoint is refused unless it stays on this machine or security is chosen. A wildcard, the
// any-address, a foreign address or an interface name each need --curve, --allow or --allow-plain.
// Loopback addresses in IPv4 or IPv6, localhost and ipc endpoints pass without them.
TEST(BrokerOptions, AnEndpointOtherMachinesReachNeedsCurveOrAllowPlain) {
  struct Case {
    std::vector<std::string> Args;
    bool Refused;
  };
  for (const Case& c : std::vector<Case>{
           {{"-e", "tcp://*:9000"}, true},
           {{"-e", "tcp://0.0.0.0:9000"}, true},
           {{"-e", "tcp://192.0.2.1:9000"}, true},
           {{"-e", "tcp://eth0:9000"}, true},
           {{"-e", "tcp://*:9000", "--allow-plain"}, false},
           {{"-e", "tcp://*:9000", "--curve"}, false},
           {{"-e", "tcp://*:9000", "--allow", "/tmp/keys"}, false},
           {{"-e", "tcp://127.0.0.2:9000"}, false},
           {{"-e", "tcp://[::1]:9000"}, false},
           {{"-e", "tcp://localhost:9000"}, false},
           {{"-e", "ipc:///tmp/b"}, false},
       }) {
    const TBrokerOptions options = ParseOptions(c.Args);
    // A refusal is recognised by its message pointing at --allow-plain. c.Args[1] is the endpoint,
    // since every case starts with -e.
    EXPECT_EQ(options.Error.find("--allow-plain") != std::string::npos, c.Refused)
        << c.Args[1] << ": " << options.Error;
    if (!c.Refused) {
      // An accepted endpoint must give no error at all, not just one without the --allow-plain
      // hint.
      EXPECT_EQ(options.Error, "") << c.Args[1];
    }
  }
  // --allow with a key folder turns CURVE on by itself, which is why it lifts the refusal above.
  EXPECT_TRUE(ParseOptions({"--allow", "/tmp/keys"}).Curve);
}

TEST(BrokerOptions, BadArgumentsAreReported) {
  // A flag with no value is an error, whether the value is a missing next argument or empty after
  // '='. An unknown flag is named in its error.
  EXPECT_NE(ParseOptions({"--endpoint"}).Error, "");
  EXPECT_NE(ParseOptions({"--endpoint="}).Error, "");
  EXPECT_NE(ParseOptions({"--verbose"}).Error.find("--verbose"), std::string::npos);
}

TEST(BrokerOptions, UsageDocumentsOptionsAndEveryCommand) {
  // The help text must name each option, the default endpoint, the argument placeholders and each
  // console verb, including the #N target prefix.
  const std::string usage = UsageText();
  for (const char* word : {"--endpoint", "tcp://127.0.0.1:7337", "--curve", "--allow DIR",
                           "--allow-plain", "--data DIR", "--print-key", "--help", "ping", "info", "cmd TEXT",
                           "watches", "mem", "clients", "help", "#N"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

// Verbs match without regard to case, after blanks are trimmed, and an empty or blank line is
// None. A #N prefix sets Target, and without one Target stays 0; the number after 'use' is an
// argument, not a target.
TEST(ConsoleCommands, VerbsTargetsAndArguments) {
  struct Case {
    const char* Line;
    TConsoleVerb Verb;
    int Target;
  };
  const Case cases[] = {
      {"", TConsoleVerb::None, 0},          {"   ", TConsoleVerb::None, 0},
      {"ping", TConsoleVerb::Ping, 0},      {"  PING  ", TConsoleVerb::Ping, 0},
      {"info", TConsoleVerb::Info, 0},      {"watches", TConsoleVerb::Watches, 0},
      {"mem", TConsoleVerb::Mem, 0},        {"clients", TConsoleVerb::Clients, 0},
      {"help", TConsoleVerb::Help, 0},      {"exit", TConsoleVerb::Exit, 0},
      {"#2 ping", TConsoleVerb::Ping, 2},   {"#12 cmd quit", TConsoleVerb::Cmd, 12},
      {"use", TConsoleVerb::Use, 0},        {"use 3", TConsoleVerb::Use, 0},
  };
  for (const Case& c : cases) {
    const TConsoleCommand command = ParseCommandLine(c.Line);
    EXPECT_EQ(command.Verb, c.Verb) << c.Line << ": " << command.Error;
    EXPECT_EQ(command.Target, c.Target) << c.Line;
  }
}

TEST(ConsoleCommands, CmdKeepsItsTextAsTyped) {
  // cmd keeps the rest of the line as typed, inner spacing and case included, with only outer
  // blanks trimmed. Other verbs gather their arguments as numbers, and 'use' also accepts a number
  // written with #.
  EXPECT_EQ(ParseCommandLine("cmd quit").Text, "quit");
  EXPECT_EQ(ParseCommandLine("  CMD  Init now  ").Text, "Init now");
  EXPECT_EQ(ParseCommandLine("mem 1 300").Numbers, (std::vector<uint64_t>{1, 300}));
  EXPECT_EQ(ParseCommandLine("use #4").Numbers, (std::vector<uint64_t>{4}));
}

TEST(ConsoleCommands, MistakesAreExplained) {
  // The cases are an unknown verb, cmd without text, an argument to a verb that takes none, a bad
  // or zero target, a target with no verb or on a verb that refuses one, and bad numbers. Each
  // must give Invalid with an Error that explains it.
  for (const char* line : {"pong", "cmd", "cmd   ", "ping now", "#x ping", "#0 ping", "#2",
                           "#2 clients", "mem abc", "use 1 2", "use x"}) {
    const TConsoleCommand command = ParseCommandLine(line);
    EXPECT_EQ(command.Verb, TConsoleVerb::Invalid) << line;
    EXPECT_FALSE(command.Error.empty()) << line;
  }
}

TEST(ConsoleCommands, RequestsCarryTheBrokerCommandAndItsArguments) {
  // Each verb maps to its own negative command number, and ping sends no arguments.
  EXPECT_EQ(BuildRequest(ParseCommandLine("ping")).Command, -6);
  EXPECT_TRUE(BuildRequest(ParseCommandLine("ping")).Args.empty());
  EXPECT_EQ(BuildRequest(ParseCommandLine("info")).Command, -5);
  EXPECT_EQ(BuildRequest(ParseCommandLine("watches")).Command, -3);

  const TCommandRequest cmd = BuildRequest(ParseCommandLine("cmd quit"));
  EXPECT_EQ(cmd.Command, -4);
  // cmd's text travels encoded in Args, and ShowCommandText reads it back as the typed text.
  EXPECT_EQ(ShowCommandText(cmd.Args), "quit");

  const TCommandRequest mem = BuildRequest(ParseCommandLine("mem"));
  EXPECT_EQ(mem.Command, -2);
  EXPECT_TRUE(mem.Args.empty());
  // A bare mem sends nothing, while numbers after mem are encoded into Args as exactly these
  // bytes.
  EXPECT_EQ(BuildRequest(ParseCommandLine("mem 1 300")).Args,
            (std::vector<uint8_t>{0x0A, 0x03, 0x01, 0xAC, 0x02}));
}

}  // namespace
}  // namespace wisp::broker
