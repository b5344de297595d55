#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace rtl {

class TObject;

// Root of every message sent on the bus; listeners subscribe by message class.
class TMessageBase {
 public:
  virtual ~TMessageBase() = default;
};

// A message that carries one value.
template <typename T>
class TMessage : public TMessageBase {
 public:
  explicit TMessage(T value) : value_(std::move(value)) {}
  const T& Value() const { return value_; }

 private:
  T value_;
};

// Synchronous publish/subscribe by exact message class. Listeners run on the
// sending thread, in the order they subscribed. Subscribing, unsubscribing
// and sending may happen on any thread; a listener may unsubscribe (itself or
// others) while a message is being delivered, and an unsubscribed listener is
// never called again once Unsubscribe returns on that thread.
class TMessageManager {
 public:
  using TListener = std::function<void(TObject* sender, const TMessageBase& message)>;

  // The process-wide bus.
  static TMessageManager& DefaultManager();

  TMessageManager() = default;
  TMessageManager(const TMessageManager&) = delete;
  TMessageManager& operator=(const TMessageManager&) = delete;

  // Returns the subscription id (positive, unique within this manager).
  int SubscribeToMessage(std::type_index messageClass, TListener listener);
  template <typename M>
  int SubscribeToMessage(std::function<void(TObject* sender, const M& message)> listener) {
    return SubscribeToMessage(typeid(M), [l = std::move(listener)](TObject* s, const TMessageBase& m) {
      l(s, static_cast<const M&>(m));
    });
  }
  // Removes the subscription at once; an unknown id is ignored.
  void Unsubscribe(int id);

  // Delivers to the listeners of the message's own class; the caller keeps the message.
  void SendMessage(TObject* sender, const TMessageBase& message);
  // Hands the message over: it is delivered and then freed.
  void SendMessage(TObject* sender, std::unique_ptr<TMessageBase> message);

  int ListenerCount(std::type_index messageClass) const;

 private:
  struct Subscription {
    int id;
    TListener listener;
    bool active = true;  // guarded by mutex_
  };
  mutable std::mutex mutex_;
  int nextId_ = 1;
  std::unordered_map<std::type_index, std::vector<std::shared_ptr<Subscription>>> listeners_;
};

}  // namespace rtl
