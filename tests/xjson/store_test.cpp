/*
 * Exercises the persistence layer: xjToJson and xjFromJson over a fixture object, the operation
 * lists of tXJOps with their items and savers, item metadata, path string helpers, the global
 * logging switches, and TAO objects saved to and loaded from a file. The Store fixture registers
 * the fixture classes and sets ClassTypeKey before each test, because the type keys in the output
 * depend on it. Several tests read or set globals such as GlobalRootObject, GlobalIOReference and
 * GlobalExcludeComponents, so each test sets the ones it relies on. AutoPersisted gives each run a
 * folder of its own under the temp directory and removes it afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "client/liblogtest.h"
#include "rtl/Files.h"
#include "tests/xjson/PersistFixture.h"
#include "xlib/xJson/lib/x.Persistence.h"
#include "xlib/xJson/lib/x.ao.h"
#include "xlib/xJson/lib/x.json.globals.h"
#include "xlib/xJson/lib/x.json.h"
#include "xlib/xJson/lib/x.strUtils.h"

namespace aotest {
// A TAO descendant with two published properties, so that save and load have a text and an integer
// to carry.
class TAOSample : public wisp::TAO {
  RTL_CLASS(TAOSample, wisp::TAO)
 public:
  std::string Caption;
  std::int32_t Level = 0;
};
}  // namespace aotest

// Registers Caption and Level as published properties, each read and written through the same
// field.
RTL_DESCRIBE(aotest::TAOSample, "aotest") {
  c.Published()
      .Property("Caption", &aotest::TAOSample::Caption, &aotest::TAOSample::Caption)
      .Property("Level", &aotest::TAOSample::Level, &aotest::TAOSample::Level);
}

namespace wisp::test {
namespace {

using namespace persist;
namespace fs = std::filesystem;

// Copies a string list into a vector so that gtest can compare and print it.
std::vector<std::string> Lines(const rtl::TStrings& sl) {
  std::vector<std::string> out;
  for (int i = 0; i < sl.Count(); ++i) out.push_back(sl.Strings(i));
  return out;
}

class Store : public testing::Test {
 protected:
  void SetUp() override {
    RegisterFixtureClasses();
    ClassTypeKey = "$type";
    s_.Caption = "Hi";
    s_.Child()->Value = 5;
    s_.Lines()->Add("x");
    // An event handler is set so the tests can see that it is left out of the JSON.
    s_.OnClick = rtl::TNotifyEvent(&s_, &TSample::Clicked);
  }
  TSample s_;
};

TEST_F(Store, ToJsonWithoutClassMembersAndBack) {
  GlobalRootObject = &s_;
  // With the second argument true the type key is left out of the output; with false it is
  // written, as the malformed-load test shows.
  const std::string json = xjToJson(&s_, true);
  EXPECT_EQ(json,
            R"({"Caption":"Hi","Child":{"Value":5},"Count":0,"Enabled":false,"Kind":0,)"
            R"("Lines":["x"],"Ratio":0,"Tint":"gcNull"})");
  // Each xjToJson run keeps a single item in the object's operations, renamed by count: 0 after
  // the first run and 1 after the second.
  tXJOps* ops = GlobalXjSON->GetOps(&s_);
  ASSERT_EQ(ops->Items().size(), 1u);
  EXPECT_EQ(ops->Items()[0]->name(), "0");
  xjToJson(&s_, true);
  ASSERT_EQ(ops->Items().size(), 1u);  // the same operations, the same item
  EXPECT_EQ(ops->Items()[0]->name(), "1");
  EXPECT_EQ(ops->Items()[0]->classname(), "TSample");

  TSample back;
  EXPECT_TRUE(xjFromJson(json, &back, true));
  EXPECT_EQ(back.Caption, "Hi");
  EXPECT_EQ(back.Child()->Value, 5);
  // xjFromJson makes the loaded object the root.
  EXPECT_EQ(GlobalRootObject.Get(), &back);
  EXPECT_EQ(xjToJson(nullptr, false), "");
}

// A failed load returns false but keeps the values it had already set; the globals checked
// afterwards hold what they held before, with the root set to p.
TEST_F(Store, AMalformedLoadPutsEverythingBack) {
  TSample p;
  GlobalIOReference = nullptr;
  GlobalExcludeComponents = false;
  EXPECT_FALSE(xjFromJson(R"({"Caption":"half", "Count": [)", &p, true));
  EXPECT_EQ(p.Caption, "half");  // what was read before the error stays
  EXPECT_EQ(GlobalRootObject.Get(), &p);
  EXPECT_EQ(ClassTypeKey, "$type");
  EXPECT_EQ(GlobalIOReference.Get(), nullptr);
  EXPECT_FALSE(GlobalExcludeComponents);
  EXPECT_NE(xjToJson(&p, false).find(R"({"$type":"TSample",)"), std::string::npos);
  // Empty text also fails, and p is left unchanged.
  EXPECT_FALSE(xjFromJson("", &p, true));
  EXPECT_EQ(p.Caption, "half");
}

TEST_F(Store, PropertyListsAndIncludeMode) {
  TScalars sc;
  tXJOps ops(&sc);
  // ap adds a property path and apo adds one marked with a trailing *; in include mode only these
  // are written, and each path is expanded with root and its parents, as root.Font before
  // root.Font.Size.
  ops.ap("Font.Size");
  ops.apo("Picture");
  ops.setmode(xjInc);
  std::shared_ptr<tXJItem> item = ops.json();
  ASSERT_TRUE(item);
  EXPECT_EQ(ops.props(), (XExcludePropertyListArray{"root.Font", "root.Font.Size", "root.Picture*"}));
  EXPECT_EQ(item->json(),
            R"({"$type":"TScalars","Font":{"$type":"TFont","Size":12,"IsFMX":true},"Picture":""})");
  EXPECT_EQ(Lines(*ops.PropList()),
            (std::vector<std::string>{"root.Font", "root.Font.Size", "root.Picture"}));
  EXPECT_EQ(item->name(), "0");

  tXJOps all(&sc);
  EXPECT_EQ(all.apd(), 6);
  auto from = all.ApFrom("Font", sc.Font());
  EXPECT_EQ(Lines(*from), (std::vector<std::string>{"Font.Family", "Font.Size", "Font.Style"}));
  // reset empties both the property list and the items.
  all.reset();
  EXPECT_TRUE(all.props().empty());
  EXPECT_TRUE(all.Items().empty());
}

// MetaJson writes the item's own fields, not its json, and SetMetaJson reads them back; niceJson
// indents by four spaces and refuses a json whose root is an array.
TEST_F(Store, ItemsDescribeThemselves) {
  tXJItem item;
  item.setname("3");
  item.setclassname("TSample");
  item.setjson(R"({"a":[1,2]})");
  const std::string meta = item.MetaJson();
  EXPECT_EQ(meta,
            R"({"$type":"tXJItem","classname":"TSample","IsComp":false,"name":"3","ownerName":"",)"
            R"("ParentName":""})");
  tXJItem back;
  back.SetMetaJson(meta);
  EXPECT_EQ(back.name(), "3");
  EXPECT_EQ(back.classname(), "TSample");
  EXPECT_EQ(item.niceJson(), "{\n    \"a\": [\n        1,\n        2\n    ]\n}");
  item.setjson("[1]");
  EXPECT_THROW(item.niceJson(), rtl::EConvertError);
}

// Every save and load returns 0 or empty text, both when no saver is set on the operations and
// when a base saver is set.
TEST_F(Store, WithoutASaverNothingIsDereferenced) {
  txjSaver saver;
  auto item = std::make_shared<tXJItem>();
  EXPECT_EQ(saver.SaveItemToFile(item, "f", "n"), 0);
  EXPECT_EQ(saver.LoadMeta("f"), 0);
  EXPECT_EQ(saver.SaveAllToFiles(), 0);
  EXPECT_EQ(saver.SaveAllToSingleFile("f"), 0);
  EXPECT_EQ(saver.SavetoDB(item, "n"), 0);
  EXPECT_EQ(saver.LoadItemFromFile("f", "n"), "");
  tXJOps ops(&s_);
  EXPECT_EQ(ops.LoadObject(&s_, "f", "n"), "");
  EXPECT_EQ(ops.SaveObject(&s_, "f", "n"), 0);
  EXPECT_EQ(ops.SaveAll(""), 0);
  EXPECT_EQ(ops.LoadMeta("f"), 0);
  ops.setSaver(&saver);
  EXPECT_EQ(ops.LoadObject(&s_, "f", "n"), "");  // the base saver stores nothing
  EXPECT_EQ(ops.SaveObject(&s_, "f", "n"), 0);
}

// A saver that keeps what it is given.
class TKeepingSaver : public txjSaver {
 public:
  // Keeps a share of every item it is asked to save and reports one item saved.
  std::int32_t SaveItemToFile(const std::shared_ptr<tXJItem>& aitem, const std::string&,
                              const std::string&) override {
    items().push_back(aitem);
    return 1;
  }
};

// clear and reset drop only the list's share: an item a caller or a saver
// holds stays whole, and goes with the last holder; an item that outlives
// its object or its operations does not point at them.
TEST_F(Store, ItemsLiveWhileAnyoneHoldsThem) {
  // Each weak reference turns false once its item is freed, which shows who kept that item alive.
  TKeepingSaver saver;
  rtl::TWeakRef held, saved, dropped;
  std::shared_ptr<tXJItem> item;
  {
    auto c = std::make_unique<TChild>();
    auto n = std::make_unique<TNote>();
    auto s2 = std::make_unique<TSample>();
    tXJOps ops;
    ops.setSaver(&saver);
    item = ops.json(c.get());
    ASSERT_EQ(ops.SaveObject(n.get(), "f", "saved"), 1);
    ops.json(s2.get());
    ASSERT_EQ(ops.Items().size(), 3u);
    held = item.get();
    saved = ops.Items()[1].get();
    dropped = ops.Items()[2].get();
    // clear drops the list's share: held survives through item, saved survives through the saver,
    // and dropped had no other holder.
    ops.clear();
    EXPECT_TRUE(ops.Items().empty());
    ASSERT_TRUE(held && saved);
    EXPECT_EQ(item->classname(), "TChild");
    EXPECT_EQ(saver.items()[0]->name(), "saved");
    EXPECT_FALSE(dropped);  // nobody held it: freed, not leaked
    EXPECT_EQ(item->XJO(), &ops);
    EXPECT_EQ(item->aObject(), c.get());
    ops.json(c.get());
    ops.reset();
    EXPECT_TRUE(held && saved);
  }
  // Once the object and the operations are out of scope, the surviving item's links read null.
  EXPECT_EQ(item->XJO(), nullptr);
  EXPECT_EQ(item->aObject(), nullptr);
  // Dropping the last holder frees each item.
  item.reset();
  EXPECT_FALSE(held);
  saver.items().clear();
  EXPECT_FALSE(saved);
}

TEST(StringUtilities, Paths) {
  auto sl = txStr::sep("root.A.B.C", '.');
  auto list = std::make_unique<rtl::TStringList>();
  list->SetDelimiter('.');
  list->Add("root.A.B.C");
  list->Add("root.Font*");
  list->Add("plain");
  // Spider lists each path's parents, nearest first and ending in root; a path with no dot adds
  // nothing.
  EXPECT_EQ(Lines(*txStr::Spider(*list)),
            (std::vector<std::string>{"root.A.B", "root.A", "root", "root"}));
  // chop with -1 drops the last segment, and with 0 it drops the first.
  EXPECT_EQ(txStr::chop("a.b.c", '.', -1), "a.b");
  EXPECT_EQ(txStr::chop("a.b.c", '.', 0), "b.c");
  // sep splits on the delimiter and on spaces, except inside double quotes.
  EXPECT_EQ(Lines(*txStr::sep("a.b c", '.')), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Lines(*txStr::sep(R"(a."b c".d)", '.')), (std::vector<std::string>{"a", "b c", "d"}));
  EXPECT_EQ(txStr::chop(R"(a."b c".d)", '.', -1), R"(a."b c")");
}

// The loggers are off after start-up, setlog switches all six together, and an item made while
// logging is on carries a parse log.
TEST(GlobalSettings, SwitchTheEngineLoggers) {
  const char* names[] = {"xPersistence", "XJSONWriter", "XWriter", "XReader", "XJSONReader", "tXJOps"};
  ASSERT_TRUE(XJGlobalSettings);
  for (const char* n : names) EXPECT_FALSE(NamedLogger(n)->Enabled()) << n;  // off after start-up
  XJGlobalSettings->setlog(true);
  for (const char* n : names) EXPECT_TRUE(NamedLogger(n)->Enabled()) << n;
  persist::TChild c;
  tXJOps ops(&c);
  std::shared_ptr<tXJItem> item = ops.json();
  EXPECT_GT(item->ParseLog()->Count(), 0);
  EXPECT_EQ(item->ParseLog()->Strings(0), "MODE 1 (Kw Ex Mode)");
  XJGlobalSettings->setlog(false);
  for (const char* n : names) EXPECT_FALSE(NamedLogger(n)->Enabled()) << n;
  // setExComps writes through to XJStoreSettings.ExComps, and the test turns it back on so later
  // tests see the start-up value.
  EXPECT_TRUE(XJGlobalSettings->ExComps());
  XJGlobalSettings->setExComps(false);
  EXPECT_FALSE(XJStoreSettings.ExComps);
  XJGlobalSettings->setExComps(true);
}

class AutoPersisted : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name includes the process id, so concurrent runs do not share files.
    dir_ = fs::temp_directory_path() / ("wisp-ao-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Write permission is given back before removal, because one test leaves the folder read-only.
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(AutoPersisted, SaveAndLoadThroughItsFile) {
  auto a = rtl::Create<aotest::TAOSample>();
  EXPECT_EQ(a->AOName(), "(TAOSample)");
  EXPECT_EQ(a->info(), "()");
  a->Setfn((dir_ / "sample.json").string());
  a->Caption = "Z\xC3\xBCrich \xE2\x82\xAC";
  a->Level = 3;
  a->SetAOGS("g");
  ASSERT_TRUE(a->Save());
  EXPECT_EQ(rtl::ReadAllText(a->fn()), R"({"AOG":"g","Caption":"Z\u00FCrich \u20AC","Level":3})");
  EXPECT_FALSE(fs::exists(dir_ / "CFG"));

  auto b = rtl::Create<aotest::TAOSample>();
  b->Setfn(a->fn());
  b->SetAOGS("kept");
  ASSERT_TRUE(b->Load());
  EXPECT_EQ(b->Caption, a->Caption);
  EXPECT_EQ(b->Level, 3);
  EXPECT_EQ(b->AOG(), "kept");  // read-only

  // A file without byte-order mark is UTF-8, as Save writes it.
  rtl::WriteAllText(a->fn(), "{\"Caption\":\"Z\xC3\xBCrich \xE2\x82\xAC\"}");
  ASSERT_TRUE(b->Load());
  EXPECT_EQ(b->Caption, "Z\xC3\xBCrich \xE2\x82\xAC");

  b->Setfn((dir_ / "missing.json").string());
  b->Caption = "same";
  EXPECT_FALSE(b->Load());
  EXPECT_EQ(b->Caption, "same");

  // Made by name once a descendant was constructed.
  EXPECT_EQ(XPersistence::CreateObject("TAOSample", TAO::StaticClass())->ClassName(), "TAOSample");
}

// The first Save fails because the folder does not exist, the last because the folder has been
// made read-only; the old file keeps its content.
TEST_F(AutoPersisted, AFailedSaveKeepsTheOldFile) {
  auto a = rtl::Create<aotest::TAOSample>();
  a->Setfn((dir_ / "none" / "x.json").string());
  EXPECT_FALSE(a->Save());  // no such folder
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
  a->Setfn((dir_ / "old.json").string());
  a->Caption = "old";
  ASSERT_TRUE(a->Save());
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  a->Caption = "new";
  EXPECT_FALSE(a->Save());
  EXPECT_NE(rtl::ReadAllText(a->fn()).find("\"old\""), std::string::npos);
}

// Creating a TAO adds it to AOList and destroying it removes it, so the list does not keep a
// pointer to a freed object.
TEST_F(AutoPersisted, AnObjectThatGoesLeavesAOList) {
  auto a = rtl::Create<aotest::TAOSample>();
  TAO* raw = a.get();
  EXPECT_NE(std::find(AOList.begin(), AOList.end(), raw), AOList.end());
  a.reset();
  EXPECT_EQ(std::find(AOList.begin(), AOList.end(), raw), AOList.end());
}

}  // namespace
}  // namespace wisp::test
