// The configuration file: its exact form, reading it back, what its switches
// do to the clients, and files that are empty, odd or not there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "jsonfiles/libXJson.h"
#include "rtl/DateTime.h"
#include "rtl/Files.h"
#include "tests/client/ClientFixture.h"

namespace wisp::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, named by process id and a running counter so no two
// tests or processes share a wisp.json, and a fresh tLogCFG pointed at it.
class ConfigFileTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    static int n = 0;
    dir_ = fs::temp_directory_path() / ("wisp_cfg_" + std::to_string(getpid()) + "_" + std::to_string(++n));
    fs::create_directories(dir_);
    cfg.fn = (dir_ / "wisp.json").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ClientTest::TearDown();  // Enabled back on: LoggingSuppressed off
  }
  // An ASSERT inside a helper returns only from the helper, so a failed write is reported but the
  // test body still runs.
  void Write(const std::string& text) { ASSERT_EQ(Stringtofile(text, cfg.fn), 0); }

  fs::path dir_;
  tLogCFG cfg;
};

TEST_F(ConfigFileTest, NoFileKeepsTheDefaults) {
  // A missing file makes Load return false, and the defaults stay: enabled, keeping errors, five
  // per class.
  EXPECT_FALSE(cfg.Load());
  EXPECT_FALSE(cfg.loaded());
  EXPECT_TRUE(cfg.Enabled());
  EXPECT_TRUE(cfg.KeepErrors());
  EXPECT_EQ(cfg.MaxErrors(), 5);
}

TEST_F(ConfigFileTest, SavedByteForByteAndLoadedBack) {
  logtest->Init("127.0.0.1", "cfgsvc", 7411);
  cfg.SetMaster(logtest);
  const rtl::TDateTime stamp = rtl::EncodeDateTime(2026, 1, 2, 3, 4, 5, 6);
  cfg.SetLastReset(stamp);
  cfg.SetMaxErrors(4);
  tLogClassCFG* foo = cfg.GetClass("TFoo");
  foo->Setenable(false);
  foo->SetMaxMessages(3);
  foo->SetLastReset(stamp);
  foo->SetMinLevel("warning");
  cfg.SetMinLevel("FYI");
  ASSERT_TRUE(cfg.Save());
  // WatchesEnabled follows the master client's process-wide setting, so the expected text takes
  // its current value.
  const std::string watches = logtest->EnableWatches() ? "true" : "false";
  // Class entries come before the top-level members, the server's slashes are escaped, "warning"
  // is saved as "Warning", and LastError is null because no error was kept.
  EXPECT_EQ(rtl::ReadAllText(cfg.fn),
            R"({"server":"tcp:\/\/127.0.0.1:7411","profile":"cfgsvc","Enabled":true,"WatchesEnabled":)" + watches +
                R"(,"port":0,"classes":[{"enable":false,"OwnerClass":"TFoo","OwnerClassLC":"tfoo","AutoCreated":true,)"
                R"("MsgCount":0,"ErrorCOunt":0,"LastReset":"2026-01-02T03:04:05.006Z","MaxErrors":4,"MaxMessages":3,)"
                R"("MinLevel":"Warning"}],)"
                R"("loaded":false,"KeepErrors":true,"MaxErrors":4,"LastError":null,"ErrorCount":0,)"
                R"("LastReset":"2026-01-02T03:04:05.006Z","MinLevel":"FYI"})");

  // A second configuration reading the same file shows what Load restores: entries from a file are
  // no longer AutoCreated, and a null LastError leaves the earlier value.
  tLogCFG back;
  back.fn = cfg.fn;
  back.SetLastError(7);  // null in the file: kept
  ASSERT_TRUE(back.Load());
  EXPECT_TRUE(back.loaded());
  EXPECT_TRUE(back.Enabled());
  EXPECT_TRUE(back.KeepErrors());
  EXPECT_EQ(back.MaxErrors(), 4);
  EXPECT_EQ(double(back.LastError()), 7.0);
  EXPECT_EQ(double(back.LastReset()), double(stamp));
  ASSERT_EQ(back.classes()->Count(), 1);
  tLogClassCFG* entry = back.GetClass("TFoo");
  EXPECT_EQ(entry, back.classes()->Items(0));
  EXPECT_FALSE(entry->enable());
  EXPECT_FALSE(entry->AutoCreated());
  EXPECT_EQ(entry->MaxErrors(), 4);
  EXPECT_EQ(entry->MaxMessages(), 3);
  EXPECT_EQ(double(entry->LastReset()), double(stamp));
  EXPECT_EQ(entry->MinLevel(), "Warning");
  EXPECT_EQ(back.MinLevel(), "FYI");
}

TEST_F(ConfigFileTest, EnabledFalseSilencesEveryClient) {
  Write(R"({"Enabled":false})");
  ASSERT_TRUE(cfg.Load());
  EXPECT_FALSE(logtest->Enabled());
  EXPECT_FALSE(NamedLogger("TConfigFileSomeClass")->Enabled());
  logtest->Send(rtl::Variant("not sent"), xWarn);
  EXPECT_TRUE(sent.Lines().empty());
}

TEST_F(ConfigFileTest, AnEntrySwitchesItsClassFromTheLoggersCreation) {
  Write(R"({"classes":[{"OwnerClass":"TConfigFileQuiet","enable":false},{"OwnerClass":"TConfigFileLoud"}]})");
  ASSERT_TRUE(cfg.Load());
  tLogCFG* global = LogConfig;
  // Loggers take their class entry from LogConfig when they are created, so LogConfig is swapped
  // only briefly; cfg dies with the fixture.
  LogConfig = &cfg;  // the loggers below link to this configuration
  tlogtest* quiet = NamedLogger("TConfigFileQuiet");
  tlogtest* loud = NamedLogger("TConfigFileLoud");
  LogConfig = global;
  EXPECT_FALSE(quiet->Enabled());
  EXPECT_TRUE(loud->Enabled());
  // Back to entries of the process-wide configuration, which outlives them.
  quiet->SetMyCFG(LogConfig->GetClass("TConfigFileQuiet"));
  loud->SetMyCFG(LogConfig->GetClass("TConfigFileLoud"));
}

TEST_F(ConfigFileTest, MemberNamesIgnoreCaseExceptClasses) {
  // Top-level member names match in any case, but the class list is read only from "classes", so
  // no entry is made here.
  Write(R"({"ENABLED":false,"maxerrors":9,"keepERRORS":false,"Classes":[{"OwnerClass":"A"}],"Loaded":true})");
  ASSERT_TRUE(cfg.Load());
  EXPECT_FALSE(cfg.Enabled());
  EXPECT_EQ(cfg.MaxErrors(), 9);
  EXPECT_FALSE(cfg.KeepErrors());
  EXPECT_EQ(cfg.classes()->Count(), 0);
}

TEST_F(ConfigFileTest, EmptyAndBlankFilesChangeNothing) {
  tLogClassCFG* before = cfg.GetClass("TKept");
  // Empty and whitespace-only text both fail to load, leaving loaded false and the entry made
  // earlier untouched.
  for (const char* text : {"", "  \r\n\t "}) {
    Write(text);
    EXPECT_FALSE(cfg.Load()) << '"' << text << '"';
    EXPECT_FALSE(cfg.loaded());
    EXPECT_EQ(cfg.GetClass("TKept"), before);
    EXPECT_TRUE(cfg.GetClass("TKept")->AutoCreated());
  }
}

TEST_F(ConfigFileTest, UnsetElementsAreSkipped) {
  // An entry without OwnerClass and a null element are passed over; a list holding only null still
  // loads.
  Write(R"({"classes":[{},{"OwnerClass":"A","MaxErrors":2},null],"MaxErrors":3})");
  ASSERT_TRUE(cfg.Load());
  ASSERT_EQ(cfg.classes()->Count(), 1);
  EXPECT_EQ(cfg.GetClass("A")->MaxErrors(), 2);
  EXPECT_EQ(cfg.MaxErrors(), 3);
  Write(R"({"classes":[null]})");
  EXPECT_TRUE(cfg.Load());
}

TEST_F(ConfigFileTest, FilesThatCannotBeApplied) {
  // A bare number, an array, a wrongly typed member and cut-off text each make Load fail.
  for (const char* text : {"5", "[1]", "{\"MaxErrors\":\"many\"}", "{\"MaxErrors\":"}) {
    Write(text);
    EXPECT_FALSE(cfg.Load()) << text;
    EXPECT_FALSE(cfg.loaded()) << text;
  }
  // What was applied before the failure stays.
  Write(R"({"KeepErrors":false,"MaxErrors":"many"})");
  EXPECT_FALSE(cfg.Load());
  EXPECT_FALSE(cfg.KeepErrors());
}

TEST_F(ConfigFileTest, EntriesOutliveAnotherLoad) {
  // Two entries for one class both stay in the list, while GetClass finds the later one.
  Write(R"({"classes":[{"OwnerClass":"A","MaxErrors":1},{"OwnerClass":"A","MaxErrors":2}]})");
  ASSERT_TRUE(cfg.Load());
  tLogClassCFG* first = cfg.classes()->Items(0);
  EXPECT_EQ(cfg.GetClass("A")->MaxErrors(), 2);  // the later entry wins
  Write(R"({"classes":[{"OwnerClass":"B"}]})");
  ASSERT_TRUE(cfg.Load());
  // Still owned by the configuration: a logger pointing at it stays safe.
  EXPECT_EQ(first->OwnerClass(), "A");
  // The new list has no A, so GetClass makes a fresh entry instead of returning the old one.
  EXPECT_NE(cfg.GetClass("A"), first);
}

}  // namespace
}  // namespace wisp::testing
