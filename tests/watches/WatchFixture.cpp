/*
 * Describes the watch fixture classes to the runtime type system: each class lists its published
 * properties, and With(TW()) marks the property just before it as watched. The file also defines
 * the getters that throw or block, for tests of failing or slow reads. Two helpers run the main
 * thread's queue, so work posted to it, such as onUpdate calls, gets done while a test waits.
 */
#include "tests/watches/WatchFixture.h"

#include <chrono>

namespace wisp::testing {

// The TW() marks fall on p, when, caption and mood; name and hidden carry none.
RTL_DESCRIBE(TFoo, "watchfixture") {
  c.Published()
      .Property("name", &TFoo::name, &TFoo::name)
      .Property("p", &TFoo::p, &TFoo::p)
      .With(TW())
      .Property("when", &TFoo::when, &TFoo::when)
      .With(TW())
      .Property("hidden", &TFoo::hidden, &TFoo::hidden)
      .Property("caption", &TFoo::caption, &TFoo::caption)
      .With(TW())
      .Property("mood", &TFoo::mood, &TFoo::mood)
      .With(TW());
}

// Only big is marked here; the inherited TFoo properties keep the marks TFoo's description gives
// them.
RTL_DESCRIBE(TBar, "watchfixture") {
  c.Published()
      .Property("big", &TBar::big, &TBar::big)
      .With(TW())
      .Property("ratio", &TBar::ratio, &TBar::ratio)
      .Property("code", &TBar::code, &TBar::code)
      .Property("text", &TBar::text, &TBar::text);
}

RTL_DESCRIBE(TFlaky, "watchfixture") {
  // Value has a getter only, so the property can be read but not set.
  c.Published().Property("Value", &TFlaky::Value).With(TW());
}

RTL_DESCRIBE(TBadName, "watchfixture") {
  // Name is read-only and its getter throws; v is the watched one.
  c.Published().Property("Name", &TBadName::Name).Property("v", &TBadName::v, &TBadName::v).With(TW());
}

RTL_DESCRIBE(TIpChecker, "watchfixture") {
  c.Published().Property("v", &TIpChecker::v, &TIpChecker::v).With(TW());
}

std::int32_t TFlaky::Value() const {
  // reading is set first, so a test can see that a read has begun before it releases hold or sets
  // fail.
  reading = true;
  while (hold.load()) rtl::Sleep(1);
  // fail is checked only after hold clears, so a held read that should fail throws when it is
  // released.
  if (fail.load()) throw rtl::Exception("flaky read");
  return 7;
}

// The getter always throws, so every read of Name fails.
std::string TBadName::Name() const { throw rtl::Exception("no name today"); }

bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Between checks, CheckSynchronize(2) runs the queued main-thread work the condition usually
    // waits for. The check is made again after each pass until the five-second deadline, then
    // false is returned.
    rtl::CheckSynchronize(2);
  }
  return true;
}

void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) rtl::CheckSynchronize(2);
}

}  // namespace wisp::testing
