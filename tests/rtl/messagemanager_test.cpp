/*
 * Checks the message bus. A listener gets only messages of exactly the class it subscribed to, and
 * listeners run in subscription order. Unsubscribing stops a listener at once, even in the middle
 * of a delivery. A message sent by reference stays the caller's, while one handed over in a
 * unique_ptr is freed after delivery.
 */
#include <gtest/gtest.h>

#include "rtl/MessageManager.h"

using namespace rtl;

namespace {

struct TPing : TMessageBase {
  explicit TPing(int v) : value(v) {}
  int value;
};
// A subclass, used to show that it does not reach TPing listeners.
struct TPingChild : TPing {
  using TPing::TPing;
};
// Counts its own destruction to show who frees a message.
struct TTracked : TMessageBase {
  explicit TTracked(int* deaths) : deaths(deaths) {}
  ~TTracked() override { ++*deaths; }
  int* deaths;
};

}  // namespace

TEST(MessageManager, DeliversByExactMessageClassInOrder) {
  TMessageManager bus;
  std::vector<std::string> calls;
  bus.SubscribeToMessage<TPing>([&](TObject*, const TPing& m) { calls.push_back("a" + std::to_string(m.value)); });
  bus.SubscribeToMessage<TPing>([&](TObject*, const TPing& m) { calls.push_back("b" + std::to_string(m.value)); });
  bus.SubscribeToMessage<TPingChild>([&](TObject*, const TPingChild&) { calls.push_back("child"); });
  bus.SendMessage(nullptr, TPing(1));
  // TPingChild reaches only its own listener, not those of TPing.
  bus.SendMessage(nullptr, TPingChild(2));
  // A message class with no listener is delivered to nobody, without error.
  bus.SendMessage(nullptr, TMessage<std::string>("nobody listens"));
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "child"}));
  EXPECT_EQ(bus.ListenerCount(typeid(TPing)), 2);
}

TEST(MessageManager, UnsubscribeTakesEffectAtOnceEvenDuringDelivery) {
  TMessageManager bus;
  int first = 0, second = 0;
  int secondId = 0;
  int firstId = bus.SubscribeToMessage<TPing>([&](TObject*, const TPing&) {
    ++first;
    bus.Unsubscribe(secondId);  // the later listener must not run for this message
  });
  // secondId is set before any message is sent, so the first listener removes the right
  // subscription.
  secondId = bus.SubscribeToMessage<TPing>([&](TObject*, const TPing&) { ++second; });
  EXPECT_GT(firstId, 0);
  EXPECT_NE(firstId, secondId);
  bus.SendMessage(nullptr, TPing(1));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  bus.Unsubscribe(firstId);
  bus.Unsubscribe(firstId);  // unknown ids are ignored
  bus.SendMessage(nullptr, TPing(2));
  EXPECT_EQ(first, 1);
  // Both listeners are gone once each has been unsubscribed.
  EXPECT_EQ(bus.ListenerCount(typeid(TPing)), 0);
}

TEST(MessageManager, OwnershipOfTheSentMessage) {
  // DefaultManager always returns the same shared bus, so the test unsubscribes at its end to
  // leave no listener to later tests.
  TMessageManager& bus = TMessageManager::DefaultManager();
  EXPECT_EQ(&bus, &TMessageManager::DefaultManager());
  int deaths = 0, seen = 0;
  int id = bus.SubscribeToMessage<TTracked>([&](TObject*, const TTracked&) { ++seen; });
  {
    TTracked kept(&deaths);
    bus.SendMessage(nullptr, kept);  // the caller keeps it
    EXPECT_EQ(deaths, 0);
  }
  // The message died at the end of its own scope, not during delivery.
  EXPECT_EQ(deaths, 1);
  bus.SendMessage(nullptr, std::make_unique<TTracked>(&deaths));  // handed over: freed after delivery
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(seen, 2);
  bus.Unsubscribe(id);
}
