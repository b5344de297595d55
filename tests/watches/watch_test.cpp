// The live-watch thread: registering, sampling passes, names and values,
// removals, clear, and the thread's life.

#include <thread>

#include "rtl/DateTimeFormat.h"
#include "rtl/Format.h"
#include "tests/watches/WatchFixture.h"

namespace wisp::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A new watch neither runs nor is enabled until SetEnabled(true). Its excluded-class list starts
// with one entry, and its creation is logged.
TEST_F(WatchTest, StartsSuspendedWithItsDefaultsAndLogsItsCreation) {
  EXPECT_FALSE(watch->Started());
  EXPECT_FALSE(watch->Enabled());
  // The interval is read from a freshly built TWatch, so the value is the one the constructor
  // sets, untouched by the fixture.
  EXPECT_EQ(TWatch().interval(), 4000);
  EXPECT_THAT(watch->ex()->ToVector(), ElementsAre("tIPCHecker"));
  EXPECT_TRUE(Logged("Watches created"));
  // The module's watcher holds the message statistics as a watched object.
  ASSERT_NE(Watcher, nullptr);
  EXPECT_THAT(Watcher->objects(), ::testing::Contains(Watcher->msgwatch()));
}

TEST_F(WatchTest, RegistersTheWatchedPropertiesOwnAndInheritedInDescriptionOrder) {
  TBar bar;
  watch->AddObject(&bar);
  watch->AddObject(&bar);  // once only
  EXPECT_THAT(watch->objects(), ElementsAre(&bar));
  std::vector<std::string> expected;
  // The expected list is built from the class description, keeping only properties marked TW, so
  // it follows the description's order: TBar's own "big" comes first, then the four it shares with
  // TFoo.
  for (const rtl::TPropertyInfo* p : TBar::StaticClass()->GetProperties())
    if (p->HasAttribute<TW>()) expected.push_back(p->Name());
  EXPECT_THAT(expected, ElementsAre("big", "p", "when", "caption", "mood"));
  EXPECT_EQ(watch->classes("TBar"), expected);
  // Registering a class alone does not register an object.
  TFoo foo;
  // AddClass records only the class's watched property list.
  watch->AddClass(&foo);
  EXPECT_THAT(watch->classes("TFoo"), ElementsAre("p", "when", "caption", "mood"));
  EXPECT_THAT(watch->objects(), ElementsAre(&bar));
}

// Exclusion matches class names without regard to letter case: "tIPCHecker" blocks TIpChecker and
// "TFOO" blocks TFoo. Neither the objects nor their classes are recorded.
TEST_F(WatchTest, ExcludedClassesAreNeverRegisteredWhateverTheirLetterCase) {
  TIpChecker checker;  // "tIPCHecker" is excluded from the start
  watch->AddObject(&checker);
  TFoo foo;
  watch->ex()->Add("TFOO");
  watch->AddObject(&foo);
  EXPECT_THAT(watch->objects(), IsEmpty());
  EXPECT_FALSE(watch->HasClass("TIpChecker"));
  EXPECT_FALSE(watch->HasClass("TFoo"));
}

TEST_F(WatchTest, AddingNilIsReportedNotRaised) {
  watch->AddObject(nullptr);
  EXPECT_THAT(watch->objects(), IsEmpty());
  EXPECT_TRUE(Logged("twatch.addobject exception = nil object"));
}

// Unnamed objects take their class name, with a counter suffix from the second one on, so first is
// "TFoo" and second is "TFoo1". The named object uses "main" and does not advance the counter.
TEST_F(WatchTest, APassListsUnnamedObjectsNumberedPerClassAndNamedOnesByName) {
  TFoo first, named("main", 3), second;
  TStopOnExit stop{watch.get()};
  first.p = 1;
  second.p = 2;
  // 14:30 on some day reads as the time only; an empty text as "(blank)".
  first.when = rtl::EncodeDateTime(2024, 5, 6, 14, 30, 0, 0);
  second.mood = TMood::mdBusy;
  for (TFoo* f : {&first, &named, &second}) watch->AddObject(f);
  RunCycles(2);

  // The expected texts are built with TimeToStr, so they follow the current time format. A
  // date-time with a date part still shows only its time, and a zero date-time shows TimeToStr(0).
  const std::string time = rtl::TimeToStr(rtl::EncodeTime(14, 30, 0, 0));
  const std::string zero = rtl::TimeToStr(rtl::TDateTime(0));
  // Objects appear in registration order, each with its four properties in description order, so
  // every object takes four consecutive lines.
  EXPECT_THAT(watch->allvalues(),
              ElementsAre("TFoo.p=1", "TFoo.when=" + time, "TFoo.caption=(blank)",
                          "TFoo.mood=mdCalm", "main.p=3", "main.when=" + zero,
                          "main.caption=(blank)", "main.mood=mdCalm", "TFoo1.p=2",
                          "TFoo1.when=" + zero, "TFoo1.caption=(blank)", "TFoo1.mood=mdBusy"));
  EXPECT_THAT(watch->ObjectValues(&named),
              ElementsAre("p=3", "when=" + zero, "caption=(blank)", "mood=mdCalm"));
  // The two unnamed TFoo objects were numbered; counts is queried here in lower case.
  EXPECT_EQ(watch->counts("tfoo"), 2);
  // Each line carries the object it was sampled from.
  auto lines = watch->allvaluesWithObjects();
  // Indexes 0, 4 and 8 are the first line of each object's block of four.
  EXPECT_EQ(lines[0].second, &first);
  EXPECT_EQ(lines[4].second, &named);
  EXPECT_EQ(lines[8].second, &second);
  // After a pass, LastUpdate is set and working() is false again.
  EXPECT_GT(double(watch->LastUpdate()), 0.0);
  EXPECT_FALSE(watch->working());
}

// A later sampling overwrites an object's lines rather than adding more. After SetVal and two more
// cycles there are still four lines, and the first now reads 41.
TEST_F(WatchTest, LaterPassesReplaceValuesInPlace) {
  TFoo foo;
  TStopOnExit stop{watch.get()};
  watch->AddObject(&foo);
  RunCycles(1);
  // The property name is matched regardless of case, so "P" writes p.
  EXPECT_TRUE(watch->SetVal(&foo, "P", rtl::TValue::From<std::int32_t>(41)));
  RunCycles(2);
  const auto values = watch->allvalues();
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], "TFoo.p=41");
  EXPECT_THAT(watch->ObjectValues(&foo)[0], "p=41");
}

// When reading the name property raises, the error is logged and the object is named like an
// unnamed one: the class name, then a per-class counter from the second object on.
TEST_F(WatchTest, ObjectNamesFallBackToTheClassWhenTheNamePropertyFails) {
  TBadName a, b;
  EXPECT_EQ(watch->GetObjName(&a), "TBadName");
  EXPECT_EQ(watch->GetObjName(&b), "TBadName1");
  EXPECT_TRUE(Logged("Watches get name = no name today"));
  TFoo named("main");
  EXPECT_EQ(watch->GetObjName(&named), "main");
  EXPECT_EQ(watch->counts("tbadname"), 2);
}

// The failing object is removed after the pass, and the read error and the removal count are
// logged. The object registered after it is still sampled.
TEST_F(WatchTest, AnObjectWhoseReadRaisesIsDroppedAndThePassGoesOn) {
  TFlaky flaky;
  TFoo foo;
  TStopOnExit stop{watch.get()};
  flaky.fail = true;
  watch->AddObject(&flaky);
  watch->AddObject(&foo);
  RunCycles(1);
  EXPECT_THAT(watch->objects(), ElementsAre(&foo));
  EXPECT_EQ(watch->allvalues().front(), "TFoo.p=0");
  EXPECT_TRUE(Logged("twatche.execute = flaky read"));
  EXPECT_TRUE(Logged("Removals = 1"));
  EXPECT_TRUE(Logged("Done Removals"));
}

TEST_F(WatchTest, RemoveObjectUnregistersAndDropsTheObjectsLines) {
  TFoo a, b("b");
  TStopOnExit stop{watch.get()};
  watch->AddObject(&a);
  watch->AddObject(&b);
  RunCycles(1);
  EXPECT_TRUE(watch->RemoveObject(&a));
  // The second removal finds nothing and returns false.
  EXPECT_FALSE(watch->RemoveObject(&a));
  EXPECT_THAT(watch->objects(), ElementsAre(&b));
  for (const auto& line : watch->allvalues()) EXPECT_TRUE(line.starts_with("b.")) << line;
}

TEST_F(WatchTest, DisablingEndsTheLoopAndEnablingAgainDoesNotRestartIt) {
  // No objects: every cycle still calls onUpdate, on the main thread.
  RunCycles(2);
  EXPECT_EQ(updates.lastSender, static_cast<rtl::TObject*>(watch.get()));
  EXPECT_TRUE(updates.onMainThread);
  EXPECT_TRUE(Logged("Watches = True"));

  // Disabling lets the thread end its loop. Finished is polled while pumping, because the thread
  // stops on its own schedule.
  watch->SetEnabled(false);
  ASSERT_TRUE(PumpUntil([&] { return watch->Finished(); }));
  EXPECT_TRUE(Logged("Watches = False"));
  const int cycles = updates.count;
  // Once the thread has finished, enabling again only sets the flag: 50 ms later it is still
  // finished, and no further onUpdate call has come.
  watch->SetEnabled(true);
  PumpFor(50);
  EXPECT_TRUE(watch->Enabled());
  EXPECT_TRUE(watch->Finished());
  EXPECT_EQ(updates.count, cycles);
}

TEST_F(WatchTest, KillEndsTheLoopAndStopWakesItsPause) {
  watch->Setinterval(60 * 60 * 1000);  // a pause only a wake-up can cut short
  RunCycles(1);
  // Stop returns with the thread already finished, which the long pause would otherwise delay.
  watch->Stop();
  EXPECT_TRUE(watch->Finished());

  TWatch other;
  TUpdateCounter otherUpdates;
  other.Setinterval(60 * 60 * 1000);
  other.SetonUpdate(rtl::TNotifyEvent(&otherUpdates, &TUpdateCounter::Updated));
  other.SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return otherUpdates.count >= 1; }));
  // Setkill ends the loop without waiting for it, so the test pumps until the thread reports that
  // it has finished.
  other.Setkill(true);
  ASSERT_TRUE(PumpUntil([&] { return other.Finished(); }));
}

// clear(true) waits for the pass in progress to end before emptying the lists, and it leaves the
// watch disabled; the clear(false) test below leaves the watch enabled.
TEST_F(WatchTest, ClearWaitsForTheRunningPassThenForgetsEverything) {
  TFlaky flaky;
  TFoo foo;
  TStopOnExit stop{watch.get()};
  watch->AddObject(&foo);
  watch->AddObject(&flaky);
  RunCycles(1);
  // reading is reset before hold is set, so the wait below sees a read that started blocked, not
  // the earlier cycle's read.
  flaky.reading = false;
  flaky.hold = true;
  ASSERT_TRUE(PumpUntil([&] { return flaky.reading.load(); }));
  ASSERT_TRUE(watch->working());
  // The helper thread releases the blocked read after 50 ms, which falls inside clear's wait, so
  // no give-up line is logged.
  std::thread release([&] {
    rtl::Sleep(50);
    flaky.hold = false;
  });
  watch->clear(true);
  release.join();
  EXPECT_FALSE(Logged("twatch.clear had to stop waiting"));
  EXPECT_FALSE(watch->Enabled());
  EXPECT_THAT(watch->objects(), IsEmpty());
  EXPECT_THAT(watch->allvalues(), IsEmpty());
}

TEST_F(WatchTest, ClearGivesUpWaitingForAPassThatDoesNotEnd) {
  // A wait limit of 30 makes clear stop waiting soon. It still empties the objects, and it logs
  // that it stopped waiting.
  watch->SetClearWaitLimit(30);
  TFlaky flaky;
  TStopOnExit stop{watch.get()};
  watch->AddObject(&flaky);
  flaky.hold = true;
  watch->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return flaky.reading.load(); }));
  // The stuck read lets go only once clear has stopped waiting for it.
  std::thread unhold([&] {
    // The five-second deadline keeps this thread from looping forever if the give-up line never
    // appears.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Logged("twatch.clear had to stop waiting") &&
           std::chrono::steady_clock::now() < deadline)
      rtl::Sleep(2);
    flaky.hold = false;
  });
  watch->clear(false);
  unhold.join();
  EXPECT_TRUE(Logged("twatch.clear had to stop waiting"));
  EXPECT_TRUE(watch->Enabled());
  EXPECT_THAT(watch->objects(), IsEmpty());
}

// The type name decides the rendering. An empty value shows "" with no type name but "(blank)"
// with one. An empty string and a nil object also show "(blank)". An enum shows its member name,
// an object shows its class name in angle brackets, and a string list shows its lines, each ended
// by "\n".
TEST(WatchValstr, RendersEachKindOfValue) {
  TFoo foo;
  rtl::TStringList list;
  list.Add("a");
  list.Add("b");
  const rtl::TDateTime at = rtl::EncodeDateTime(2024, 5, 6, 14, 30, 0, 0);
  struct Case {
    rtl::TValue v;
    std::string typeName;
    std::string expected;
  };
  // 1LL << 40 renders as 1099511627776. A date-time shows its time under "system.tdatetime" but
  // its float value when the type name is empty.
  const std::vector<Case> cases = {
      {rtl::TValue(), "", ""},
      {rtl::TValue(), "system.integer", "(blank)"},
      {rtl::TValue::From<std::string>(""), "system.string", "(blank)"},
      {rtl::TValue::From<std::string>("x y"), "system.string", "x y"},
      {rtl::TValue::From<std::int32_t>(-12), "system.integer", "-12"},
      {rtl::TValue::From<std::int64_t>(1LL << 40), "system.int64", "1099511627776"},
      {rtl::TValue::From(true), "system.boolean", "True"},
      {rtl::TValue::From(TMood::mdBusy), "watchfixture.tmood", "mdBusy"},
      {rtl::TValue::From(1.5), "system.double", "1.5"},
      {rtl::TValue::From(at), "system.tdatetime", rtl::TimeToStr(at)},
      {rtl::TValue::From(at), "", rtl::FloatToStr(double(at))},
      {rtl::TValue::From<rtl::TObject*>(&foo), "watchfixture.tfoo", "<TFoo>"},
      {rtl::TValue::From<rtl::TObject*>(nullptr), "watchfixture.tfoo", "(blank)"},
      {rtl::TValue::From<rtl::TObject*>(&list), "system.classes.tstringlist", "a\nb\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TWatch::Valstr(c.v, c.typeName), c.expected) << c.typeName << " -> " << c.expected;

  // Doubles follow the current decimal separator, so 2.25 renders as "2,25".
  rtl::TDecimalSeparatorScope comma(',');
  EXPECT_EQ(TWatch::Valstr(rtl::TValue::From(2.25), "system.double"), "2,25");
}

// ResetVal zeroes integer, Int64, floating and short-string properties and returns true, matching
// the name regardless of case ("BIG"). It leaves long strings and enums as they were and returns
// false for them.
TEST_F(WatchTest, SetValAndResetValWriteThroughTheDescription) {
  TBar bar;
  bar.p = 5;
  bar.big = 6;
  bar.ratio = 7.5;
  bar.code = rtl::ShortString("c");
  bar.text = "keep";
  bar.mood = TMood::mdBusy;
  for (const char* prop : {"p", "BIG", "ratio", "code"}) EXPECT_TRUE(watch->ResetVal(&bar, prop)) << prop;
  EXPECT_EQ(bar.p, 0);
  EXPECT_EQ(bar.big, 0);
  EXPECT_EQ(bar.ratio, 0.0);
  EXPECT_EQ(std::string(bar.code), "");
  // Other kinds are left alone.
  EXPECT_FALSE(watch->ResetVal(&bar, "text"));
  EXPECT_FALSE(watch->ResetVal(&bar, "mood"));
  EXPECT_EQ(bar.text, "keep");
  EXPECT_EQ(bar.mood, TMood::mdBusy);

  EXPECT_TRUE(watch->SetVal(&bar, "text", rtl::TValue::From<std::string>("new")));
  EXPECT_EQ(bar.text, "new");

  // An unknown name, a value of the wrong kind and a null object each make the call return false.
  // The first two log the property name.
  EXPECT_FALSE(watch->ResetVal(&bar, "missing"));
  EXPECT_TRUE(Logged("Cannot reset val for missing"));
  EXPECT_FALSE(watch->SetVal(&bar, "missing", rtl::TValue::From<std::int32_t>(1)));
  EXPECT_TRUE(Logged("Cannot set val for missing"));
  EXPECT_FALSE(watch->SetVal(&bar, "p", rtl::TValue::From<std::string>("not a number")));
  EXPECT_TRUE(Logged("Cannot set val for p"));
  EXPECT_FALSE(watch->SetVal(nullptr, "p", rtl::TValue::From<std::int32_t>(1)));
}

}  // namespace
}  // namespace wisp::testing
