// Per-class loggers, their configuration entries and the enabled state.

#include "tests/client/ClientFixture.h"

namespace wisp::testing {
namespace {

class TRegA : public rtl::TObject {
  RTL_CLASS(TRegA, rtl::TObject)
};
class TRegB : public rtl::TObject {
  RTL_CLASS(TRegB, rtl::TObject)
};
RTL_DESCRIBE(TRegA, "registry_test") {}
RTL_DESCRIBE(TRegB, "registry_test") {}

using RegistryTest = ClientTest;

// Two instances of TRegA must share one logger while TRegB gets its own; that logger's entry is
// the same object LogConfig holds under "TRegA", and the entry points back to the logger.
// Find("MASTER") is expected to give nullptr, so the master is not reached through the registry
// lookup.
TEST_F(RegistryTest, OneLoggerPerClassWithItsOwnEntry) {
  TRegA a1, a2;
  TRegB b;
  tlogtest* la = ClassLogger(&a1);
  EXPECT_EQ(ClassLogger(&a2), la);
  tlogtest* lb = ClassLogger(&b);
  EXPECT_NE(lb, la);

  EXPECT_EQ(la->OwnerClass(), "TRegA");
  ASSERT_NE(la->MyCFG(), nullptr);
  EXPECT_EQ(la->MyCFG(), LogConfig->GetClass("TRegA"));
  EXPECT_EQ(la->MyCFG()->Logger(), la);
  EXPECT_NE(lb->MyCFG(), la->MyCFG());
  EXPECT_TRUE(la->Enabled());
  EXPECT_EQ(LoggerRegistry->Find("TRegA"), la);
  EXPECT_EQ(LoggerRegistry->Find("MASTER"), nullptr);
}

// After start-up the layers below the client log through its loggers: the
// seam hands out the same per-class loggers and the master.
TEST_F(RegistryTest, TheLoggingSeamHandsOutTheClientsLoggers) {
  TRegA a;
  // Each seam result is compared with the client's logger cast to rtl::TClassLog*, so these checks
  // test pointer identity, not just equal content.
  EXPECT_EQ(rtl::ClassLog(&a), static_cast<rtl::TClassLog*>(ClassLogger(&a)));
  EXPECT_EQ(rtl::NamedLog("reg.seam"), static_cast<rtl::TClassLog*>(NamedLogger("reg.seam")));
  EXPECT_EQ(rtl::MasterLog(), static_cast<rtl::TClassLog*>(logtest));
  // Reading msgcount before and after shows that a Send made through the seam is counted on the
  // client's own logger.
  const auto before = ClassLogger(&a)->msgcount();
  rtl::ClassLog(&a)->Send("from below", rtl::Variant(std::string("reached")));
  EXPECT_EQ(ClassLogger(&a)->msgcount(), before + 1);
}

// Names differing only in case give two loggers with two entries, while asking again for the same
// name returns the logger already made.
TEST_F(RegistryTest, NamedLoggersAreCaseSensitive) {
  tlogtest* lower = NamedLogger("reg.module");
  tlogtest* upper = NamedLogger("REG.MODULE");
  EXPECT_NE(lower, upper);
  EXPECT_EQ(NamedLogger("reg.module"), lower);
  EXPECT_NE(lower->MyCFG(), upper->MyCFG());
}

TEST_F(RegistryTest, EntryEnableAndSuppressionDecide) {
  tlogtest* l = NamedLogger("reg.enabled");
  tLogClassCFG* entry = l->MyCFG();
  ASSERT_NE(entry, nullptr);

  // The entry wins over the client's own flag.
  entry->Setenable(false);
  EXPECT_FALSE(l->Enabled());
  l->SetEnabled(true);
  EXPECT_TRUE(l->Enabled());
  EXPECT_TRUE(entry->enable());

  // The master switch silences everyone, the master included.
  LogConfig->SetEnabled(false);
  EXPECT_TRUE(LoggingSuppressed);
  EXPECT_FALSE(l->Enabled());
  EXPECT_FALSE(logtest->Enabled());
  LogConfig->SetEnabled(true);
  EXPECT_TRUE(logtest->Enabled());
}

TEST_F(RegistryTest, ASilencedEntrySilencesTheLoggerFromItsCreation) {
  // GetClass creates the entry before any logger exists; the logger made next takes it up
  // disabled, so error adds nothing to msgcount.
  LogConfig->GetClass("reg.preset")->Setenable(false);
  tlogtest* l = NamedLogger("reg.preset");
  EXPECT_FALSE(l->Enabled());
  const auto before = l->msgcount();
  l->error("dropped", xError);
  EXPECT_EQ(l->msgcount(), before);
}

TEST_F(RegistryTest, OwnerClassMistakesAreShown) {
  tlogtest client(true);
  // An empty owner class leaves the client without an entry and shows a message through the
  // headless UI services.
  client.SetOwnerClass("");
  EXPECT_EQ(client.MyCFG(), nullptr);
  EXPECT_EQ(rtl::HeadlessUIServices()->Messages().back(), "This should never happen");

  tlogtest* master = LogConfig->Master();
  // Claiming "MASTER" moves the master role to this stack client.
  client.SetOwnerClass("MASTER");
  EXPECT_EQ(rtl::HeadlessUIServices()->Messages().back(), "This should never happen either");
  EXPECT_EQ(LogConfig->Master(), &client);
  // Without this, LogConfig would keep pointing at the local client, which is destroyed when the
  // test ends.
  master->SetOwnerClass("MASTER");  // give the role back
  EXPECT_EQ(LogConfig->Master(), master);
}

TEST_F(RegistryTest, IsMineComparesClassNamesWithoutCase) {
  TRegA a;
  TRegB b;
  tlogtest client(true);
  // isMine is false before an owner class is set; afterwards "treGa" matches TRegA whatever the
  // case, and TRegB still does not match.
  EXPECT_FALSE(client.isMine(&a));  // no entry yet
  client.SetOwnerClass("treGa");
  EXPECT_TRUE(client.isMine(&a));
  EXPECT_FALSE(client.isMine(&b));
}

TEST_F(RegistryTest, MasterSettingsReachEveryLogger) {
  class TSink : public rtl::TObject {
   public:
    void OnAppLog(const rtl::Variant&, const std::string&) {}
  } sink;
  tlogtest* l = NamedLogger("reg.events");
  // Setting the event on the master copies it to the registry's loggers, and clearing it with
  // nullptr clears their copies as well.
  logtest->SetonAppLog(tAppLogEvent(&sink, &TSink::OnAppLog));
  EXPECT_EQ(l->onAppLog().Data(), &sink);
  logtest->SetonAppLog(nullptr);
  EXPECT_FALSE(l->onAppLog().Assigned());
}

// Readers create objects by class name: start-up has registered the
// persistent classes of the platform and of the log client.
TEST(ClassRegistry, StartUpRegistersThePersistentClasses) {
  // Every name must resolve through GetClass and report itself by the same name; FindClass also
  // accepts the qualified name and Create builds an instance.
  for (const char* name : {"tLogCFG", "tLogClassCFG", "tLogMsg", "tLogInfo", "TStringList",
                           "TCollection", "TFont", "TBitmap"}) {
    rtl::TClass cls = rtl::GetClass(name);
    ASSERT_NE(cls, nullptr) << name;
    EXPECT_EQ(cls->ClassName(), name);
  }
  EXPECT_EQ(rtl::FindClass("liblogtest.tLogClassCFG")->Create()->ClassName(), "tLogClassCFG");
  EXPECT_EQ(rtl::GetClass("tlogtest"), nullptr);  // not persistent
}

}  // namespace
}  // namespace wisp::testing
