/*
 * Checks the rtl log services. Without a log client installed, every logger writes its entries
 * into the headless service, which the test reads back and resets. An installed replacement
 * receives every logger request until the previous service is put back. The level type must
 * describe itself with the client's type name and unit.
 */
#include <gtest/gtest.h>

#include "rtl/LogServices.h"
#include "rtl/StringList.h"

using namespace rtl;

// Without the log client every logger records what it is given, under the
// name of its class, while it is switched on.
TEST(LogServices, HeadlessLoggersRecordWhileEnabled) {
  auto headless = HeadlessLogServices();
  ASSERT_NE(headless, nullptr);
  headless->Reset();
  TStringList lines;
  lines.Add("one");
  lines.Add("two");
  // ClassLog names its logger after the object's class, and error() defaults to the xError level.
  ClassLog(&lines)->error("ChopName", Variant(std::string("bad path")));
  NamedLog("txStr")->Send("mode", Variant(std::string("xjAll")), xinfo);
  NamedLog("tXJOps")->Send("Props", &lines);
  // An object passed with the text is recorded by its class name in the last field.
  NamedLog("tLogInfo")->Send(Variant(std::string("   CARD")), &lines, xNormal);
  // A null object gives the name "nil".
  ClassLog(nullptr)->Send(Variant(3));
  MasterLog()->error(Variant(std::string("disk full")), xWarn);
  // The disabled logger drops the next send, so it is missing from the expected list.
  NamedLog("txStr")->SetEnabled(false);
  EXPECT_FALSE(NamedLog("txStr")->Enabled());
  NamedLog("txStr")->Send(Variant(std::string("not recorded")));

  const std::vector<TLogEntry> expected = {
      {"TStringList", xError, "ChopName", "bad path", ""},
      {"txStr", xinfo, "mode", "xjAll", ""},
      {"tXJOps", xNormal, "Props", lines.Text(), ""},
      {"tLogInfo", xNormal, "", "   CARD", "TStringList"},
      {"nil", xNormal, "", "3", ""},
      {"MASTER", xWarn, "", "disk full", ""},
  };
  EXPECT_EQ(headless->Entries(), expected);
  // One logger per name, kept: the switch stays with it.
  EXPECT_EQ(NamedLog("txStr"), NamedLog("txStr"));
  // Reset clears the entries and also switches disabled loggers back on.
  headless->Reset();
  EXPECT_TRUE(headless->Entries().empty());
  EXPECT_TRUE(NamedLog("txStr")->Enabled());
}

TEST(LogServices, ReplacedByTheLogClient) {
  struct TFake : TLogServices {
    std::string name;
    TClassLog* Logger(const std::string& n) override {
      name = n;
      return nullptr;
    }
    TClassLog* Master() override { return nullptr; }
  };
  auto fake = std::make_shared<TFake>();
  // The previous service is kept so the end of the test can restore it for later tests.
  auto previous = SetLogServices(fake);
  // While another service is installed there is no headless one to read.
  EXPECT_EQ(HeadlessLogServices(), nullptr);
  TStringList lines;
  ClassLog(&lines);
  EXPECT_EQ(fake->name, "TStringList");
  EXPECT_EQ(MasterLog(), nullptr);
  SetLogServices(previous);
  EXPECT_NE(HeadlessLogServices(), nullptr);
}

// The level keeps the log client's type name and unit.
TEST(LogServices, LevelIsDescribedAsTheClientsLevel) {
  const TTypeInfo* info = TypeInfoOf<TLevel>();
  // The qualified name adds the unit before the type name.
  EXPECT_EQ(info->Name(), "TLevel");
  EXPECT_EQ(info->QualifiedName(), "liblogtest.TLevel");
}
