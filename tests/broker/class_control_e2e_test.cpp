// Classes switched and leveled while the program runs: the broker's console
// commands reach a wisp-send process, whose classes log on every tick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "rtl/Files.h"
#include "tests/broker/BrokerKit.h"
#include "tests/broker/ProcessKit.h"

namespace wisp::broker {
namespace {

using namespace wisp::broker::test;
namespace fs = std::filesystem;

// The highest tick of a class that the broker printed for client N, at one
// level or at any; 0 when none.
int LastTick(const std::string& AOutput, int AClient, const std::string& AClass,
             const std::string& ALevel = "\\w+") {
  const std::regex line("\\] wisp-send#" + std::to_string(AClient) + ": " + AClass +
                        " tick (\\d+) at " + ALevel + "\n");
  int last = 0;
  for (auto it = std::sregex_iterator(AOutput.begin(), AOutput.end(), line);
       it != std::sregex_iterator(); ++it)
    last = std::max(last, std::stoi((*it)[1]));
  return last;
}

// A broker and a copy of wisp-send in a folder of its own (its wisp.json
// goes there), ticking every 50 ms.
class ClassControl : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wisp_classes_e2e_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    exe_ = dir_ / "wisp-send";
    fs::copy_file(WISP_SEND_EXE, exe_, fs::copy_options::overwrite_existing);
    port_ = std::to_string(FreePort());
    broker_ = std::make_unique<TChildProcess>(
        WISP_BROKER_EXE,
        std::vector<std::string>{"--endpoint", "tcp://127.0.0.1:" + port_, "--no-db", "--no-http"});
    StartClient();
  }
  void TearDown() override {
    broker_->WriteLine("exit");
    broker_->Wait();
    client_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void StartClient() {
    client_ = std::make_unique<TChildProcess>(
        exe_.string(), std::vector<std::string>{"--port", port_, "--tick", "50", "--wait", "60"});
    ++clientNumber_;
    ASSERT_TRUE(WaitForTicks("net.Link", 1)) << broker_->Output();
  }

  // Waits until the class has logged ATicks ticks after the current one.
  bool WaitForTicks(const std::string& AClass, int ATicks, const std::string& ALevel = "\\w+") {
    const int from = LastTick(broker_->Output(), clientNumber_, AClass, ALevel);
    return wisp::test::WaitUntil(
        [&] { return LastTick(broker_->Output(), clientNumber_, AClass, ALevel) >= from + ATicks; },
        std::chrono::milliseconds(10000), std::chrono::milliseconds(20));
  }
  int Last(const std::string& AClass, const std::string& ALevel = "\\w+") const {
    return LastTick(broker_->Output(), clientNumber_, AClass, ALevel);
  }

  // Types a console line and waits for the client's reply that follows.
  std::string Command(const std::string& ALine, const std::string& AReplyStart) {
    const size_t from = broker_->Output().size();
    broker_->WriteLine(ALine);
    const std::string marker = "wisp-send#" + std::to_string(clientNumber_) + ": cmd reply: ";
    EXPECT_TRUE(wisp::test::WaitUntil([&] {
      return broker_->Output().find(marker + AReplyStart, from) != std::string::npos;
    })) << ALine << "\n" << broker_->Output().substr(from);
    const std::string out = broker_->Output();
    const size_t at = out.find(marker, from);
    if (at == std::string::npos) return std::string();
    // The reply with its indented lines below, up to the next record.
    size_t end = out.find('\n', at);
    while (end != std::string::npos && end + 1 < out.size() && out[end + 1] == ' ')
      end = out.find('\n', end + 1);
    const size_t begin = at + marker.size();
    return end == std::string::npos ? out.substr(begin) : out.substr(begin, end + 1 - begin);
  }

  fs::path dir_;
  fs::path exe_;
  std::string port_;
  int clientNumber_ = 0;
  std::unique_ptr<TChildProcess> broker_;
  std::unique_ptr<TChildProcess> client_;
};

TEST_F(ClassControl, SwitchesThresholdsAndPatternsApplyAtOnce) {
  // Off stops a class's messages, on brings them back.
  Command("class shop.Basket off", "wisp:changed 1");
  const int offAt = Last("net.Link");
  ASSERT_TRUE(WaitForTicks("net.Link", 4));
  // One tick may have passed its check before the switch.
  EXPECT_LE(Last("shop.Basket"), offAt + 1);
  EXPECT_GT(Last("shop.Till"), offAt + 2) << "other classes go on";
  Command("class shop.Basket on", "wisp:changed 1");
  EXPECT_TRUE(WaitForTicks("shop.Basket", 2));

  // A threshold drops the levels under it only.
  Command("class net.Link level Warning", "wisp:changed 1");
  const int leveledAt = Last("shop.Till");
  ASSERT_TRUE(WaitForTicks("shop.Till", 4));
  EXPECT_LE(Last("net.Link", "Info"), leveledAt + 1);
  EXPECT_LE(Last("net.Link", "FYI"), leveledAt + 1);
  EXPECT_GT(Last("net.Link", "Warning"), leveledAt + 2);
  EXPECT_GT(Last("net.Link", "Error"), leveledAt + 2);

  // A pattern reaches every class that matches, and no other.
  const std::string changed = Command("class shop.* off", "wisp:changed 2");
  EXPECT_NE(changed.find("shop.Basket"), std::string::npos) << changed;
  EXPECT_NE(changed.find("shop.Till"), std::string::npos) << changed;
  const int patternAt = Last("net.Link");
  ASSERT_TRUE(WaitForTicks("net.Link", 4));
  EXPECT_LE(Last("shop.Basket"), patternAt + 1);
  EXPECT_LE(Last("shop.Till"), patternAt + 1);
}

TEST_F(ClassControl, SaveWritesWhatARestartedProgramReadsTheSameWay) {
  Command("class shop.Till off", "wisp:changed 1");
  Command("class net.Link level Error", "wisp:changed 1");
  const std::string before = Command("classes shop.*", "wisp:classes 2");
  const std::string saved = Command("save", "wisp:saved ");
  const fs::path file = dir_ / "wisp" / "wisp.json";
  ASSERT_NE(saved.find(file.string()), std::string::npos) << saved;

  // The designed members come first; the threshold follows them.
  const std::string text = rtl::ReadAllText(file.string());
  EXPECT_NE(text.find(R"("OwnerClass":"net.Link")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("MaxMessages":0,"MinLevel":"Error"})"), std::string::npos) << text;
  const std::string end = R"("LastReset":)";
  const std::string tail = text.substr(text.rfind(end));
  EXPECT_TRUE(std::regex_search(tail, std::regex(R"(^"LastReset":"[^"]+","MinLevel":""\}\s*$)")))
      << tail;

  broker_->WriteLine("cmd quit");
  EXPECT_EQ(client_->Wait(), 0) << client_->Output();
  StartClient();
  ASSERT_TRUE(WaitForTicks("net.Link", 3));
  EXPECT_EQ(Last("shop.Till"), 0) << "switched off from the start";
  EXPECT_EQ(Last("net.Link", "Warning"), 0);
  EXPECT_GT(Last("shop.Basket"), 0);

  // The same switches and thresholds; only the counts are the new run's.
  const std::regex counts(" +\\d+  ");
  EXPECT_EQ(std::regex_replace(Command("classes shop.*", "wisp:classes 2"), counts, " "),
            std::regex_replace(before, counts, " "));

  // A change not saved is undone by reading the file again.
  Command("class shop.Till on", "wisp:changed 1");
  Command("reload", "wisp:");
  EXPECT_EQ(std::regex_replace(Command("classes shop.*", "wisp:classes 2"), counts, " "),
            std::regex_replace(before, counts, " "));
}

TEST_F(ClassControl, TheProgramKeepsItsOwnCommandsAndBadReservedOnesAreRefused) {
  // Ordinary text, class words included, is the program's.
  EXPECT_EQ(Command("cmd echo class shop.Till off", "class shop.Till off"),
            "class shop.Till off\n");
  const int at = Last("net.Link");
  ASSERT_TRUE(WaitForTicks("net.Link", 3));
  EXPECT_GT(Last("shop.Till"), at + 1);

  struct Case {
    const char* Line;
    const char* Reply;
  } cases[] = {
      {"cmd wisp:class shop.Till level Loud", "wisp:error unknown level 'Loud'"},
      {"cmd wisp:class shop.Till", "wisp:error class needs a name"},
      {"cmd wisp:save now", "wisp:error save takes no arguments"},
      {"cmd WISP:shout", "wisp:error unknown command 'shout'"},
      {"cmd wisp:", "wisp:error a command must follow wisp:"},
  };
  for (const Case& c : cases) Command(c.Line, c.Reply);
  // The console refuses what it can tell is incomplete, before sending.
  broker_->WriteLine("class shop.Till");
  EXPECT_TRUE(broker_->WaitFor("!! class needs a name and on, off or level LEVEL"));
}

}  // namespace
}  // namespace wisp::broker
