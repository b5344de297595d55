// The log configuration: defaults, entries and error keeping.

#include <gtest/gtest.h>

#include "client/liblogtest.h"
#include "rtl/Files.h"
#include "rtl/SysInfo.h"
#include "cloudlogging/x.CloudLogging.h"

namespace wisp::testing {
namespace {

// Passes one message straight to the configuration's handler with the class as sender, carrying
// the message data {'m','d'} that the kept error is checked against.
void Error(tLogCFG& cfg, const std::string& cls, const std::string& msg,
           TgoLogLevel level = TgoLogLevel::Error) {
  cfg.HandleMessage("", msg, static_cast<std::int32_t>(level), 0, {}, cls, {'m', 'd'});
}

// Kept error messages, oldest first, read from a snapshot rather than the entry's own list.
std::vector<std::string> Kept(const tLogClassCFG& entry) {
  std::vector<std::string> out;
  for (const auto& e : entry.ErrorsSnapshot()) out.push_back(e.Msg);
  return out;
}

TEST(LogConfigTest, NewConfigurationDefaults) {
  tLogCFG cfg;
  EXPECT_TRUE(cfg.Enabled());
  EXPECT_TRUE(cfg.KeepErrors());
  EXPECT_EQ(cfg.MaxErrors(), 5);
  EXPECT_EQ(cfg.ErrorCount(), 0);
  EXPECT_FALSE(cfg.loaded());
  EXPECT_GT(double(cfg.LastReset()), 0.0);
  EXPECT_EQ(cfg.folder, rtl::ExecutableFolder() + "/wisp");
  EXPECT_EQ(cfg.fn, rtl::ExecutableFolder() + "/wisp/wisp.json");
  EXPECT_TRUE(rtl::DirectoryExists(cfg.folder));
  // The file work is not there yet: nothing is read or written.
  EXPECT_FALSE(cfg.Load());
  EXPECT_FALSE(cfg.Save());
  EXPECT_FALSE(cfg.loaded());
}

TEST(LogConfigTest, EntriesByExactName) {
  tLogCFG cfg;
  cfg.SetMaxErrors(7);
  tLogClassCFG* e = cfg.GetClass("TFoo");
  EXPECT_EQ(cfg.GetClass("TFoo"), e);
  EXPECT_EQ(cfg.AddClass("TFoo"), e);
  // Lookup is case-sensitive: "tfoo" gets its own entry even though it equals TFoo's lower-case
  // name.
  EXPECT_NE(cfg.GetClass("tfoo"), e);
  EXPECT_EQ(e->OwnerClass(), "TFoo");
  EXPECT_EQ(e->OwnerClassLC(), "tfoo");
  // A new entry takes the configuration's MaxErrors at creation, 7 here instead of the default 5.
  EXPECT_EQ(e->MaxErrors(), 7);
  EXPECT_TRUE(e->enable());
  EXPECT_TRUE(e->AutoCreated());
  EXPECT_EQ(e->MaxMessages(), 0);
  EXPECT_EQ(e->MsgCount(), 0);
  EXPECT_TRUE(cfg.classes().empty());  // entries made at run time are not file entries
}

// With the default limit of five, six errors keep e2 to e6, while the configuration-wide count
// still reaches 6 because the total is not trimmed.
TEST(LogConfigTest, SixthErrorDropsTheFirst) {
  tLogCFG cfg;
  tLogClassCFG* e = cfg.GetClass("TFoo");
  for (int i = 1; i <= 6; ++i) Error(cfg, "TFoo", "e" + std::to_string(i));
  EXPECT_EQ(Kept(*e), (std::vector<std::string>{"e2", "e3", "e4", "e5", "e6"}));
  EXPECT_EQ(e->ErrorCOunt(), 5);
  EXPECT_EQ(cfg.ErrorCount(), 6);
  const auto kept = e->ErrorsSnapshot();
  EXPECT_EQ(kept[0].ownerclass, "TFoo");
  EXPECT_EQ(kept[0].Level, TgoLogLevel::Error);
  EXPECT_EQ(kept[0].MsgData, (std::vector<std::uint8_t>{'m', 'd'}));
  // LastError is the time stamp of the newest kept error.
  EXPECT_EQ(cfg.LastError(), kept.back().TimeStamp);

  e->reset();
  EXPECT_EQ(e->ErrorCOunt(), 0);
  cfg.REset();
  EXPECT_EQ(cfg.ErrorCount(), 0);
}

// An error is kept only at Error level, only for a class whose entry matches the exact name, and
// only while KeepErrors is on; unkept messages leave the configuration count at 0 too.
TEST(LogConfigTest, OnlyErrorsOfKnownClassesAreKept) {
  tLogCFG cfg;
  tLogClassCFG* e = cfg.GetClass("TFoo");
  Error(cfg, "TFoo", "warned", TgoLogLevel::Warning);
  Error(cfg, "TFoo", "fyi", TgoLogLevel::FYI);
  Error(cfg, "TBar", "no entry");
  Error(cfg, "tfoo", "other case");
  EXPECT_EQ(e->ErrorCOunt(), 0);
  EXPECT_EQ(cfg.ErrorCount(), 0);

  cfg.SetKeepErrors(false);
  Error(cfg, "TFoo", "not keeping");
  EXPECT_EQ(e->ErrorCOunt(), 0);
}

TEST(LogConfigTest, ALimitOfZeroOrLessKeepsNothing) {
  for (int limit : {0, -3}) {
    tLogCFG cfg;
    tLogClassCFG* e = cfg.GetClass("TFoo");
    e->SetMaxErrors(limit);
    Error(cfg, "TFoo", "a");
    Error(cfg, "TFoo", "b");
    EXPECT_EQ(e->ErrorCOunt(), 0) << limit;
  }
}

// Lowering the limit does not trim at once; the next error trims to two, leaving the newest
// earlier error and the new one.
TEST(LogConfigTest, ALoweredLimitTrimsOnTheNextError) {
  tLogCFG cfg;
  tLogClassCFG* e = cfg.GetClass("TFoo");
  for (int i = 1; i <= 5; ++i) Error(cfg, "TFoo", "e" + std::to_string(i));
  e->SetMaxErrors(2);
  Error(cfg, "TFoo", "e6");
  EXPECT_EQ(Kept(*e), (std::vector<std::string>{"e5", "e6"}));
}

TEST(LogConfigTest, SentErrorsAreKeptForTheSendingClass) {
  // The whole road: a client's error reaches the configuration's keeping.
  tlogtest* l = NamedLogger("config.kept");
  tLogClassCFG* e = l->MyCFG();
  // The entry belongs to the process-wide configuration, which may already hold errors for this
  // name, so the check counts from here.
  const auto before = e->ErrorCOunt();
  l->error("kept", xError);
  l->warn("not kept");
  EXPECT_EQ(e->ErrorCOunt(), before + 1);
  EXPECT_EQ(e->ErrorsSnapshot().back().Msg, "kept");
}

// server, profile and WatchesEnabled equal the master client's and the facade's current values.
TEST(LogConfigTest, DisplayValuesComeFromTheClientAndTheFacade) {
  EXPECT_EQ(LogConfig->server(), logtest->LogURI());
  EXPECT_EQ(LogConfig->profile(), CloudLog::DefaultService());
  EXPECT_EQ(LogConfig->WatchesEnabled(), logtest->EnableWatches());
  EXPECT_EQ(LogConfig->Master(), logtest);
}

}  // namespace
}  // namespace wisp::testing
