/*
 * Keeps, for each exact message class, a list of shared subscriptions and calls them on the
 * sending thread. SendMessage copies the list under the mutex, then calls each listener with the
 * lock released after rechecking its active flag under the mutex. Unsubscribe clears that flag
 * before erasing, so a delivery already holding a copy skips that subscription.
 */
#include "rtl/MessageManager.h"

namespace rtl {

TMessageManager& TMessageManager::DefaultManager() {
  static TMessageManager manager;
  return manager;
}

int TMessageManager::SubscribeToMessage(std::type_index messageClass, TListener listener) {
  std::lock_guard lock(mutex_);
  int id = nextId_++;
  listeners_[messageClass].push_back(
      std::make_shared<Subscription>(Subscription{id, std::move(listener)}));
  return id;
}

void TMessageManager::Unsubscribe(int id) {
  std::lock_guard lock(mutex_);
  for (auto& [type, subs] : listeners_) {
    for (auto it = subs.begin(); it != subs.end(); ++it) {
      if ((*it)->id == id) {
        (*it)->active = false;
        subs.erase(it);
        return;
      }
    }
  }
}

void TMessageManager::SendMessage(TObject* sender, const TMessageBase& message) {
  std::vector<std::shared_ptr<Subscription>> targets;
  {
    std::lock_guard lock(mutex_);
    // typeid on the polymorphic reference gives the message's dynamic class, so subscribers of
    // TMessageBase receive nothing.
    auto it = listeners_.find(typeid(message));
    if (it == listeners_.end()) return;
    targets = it->second;
  }
  for (const auto& sub : targets) {
    {
      std::lock_guard lock(mutex_);
      if (!sub->active) continue;
    }
    sub->listener(sender, message);
  }
}

void TMessageManager::SendMessage(TObject* sender, std::unique_ptr<TMessageBase> message) {
  if (message) SendMessage(sender, *message);
}

int TMessageManager::ListenerCount(std::type_index messageClass) const {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(messageClass);
  return it == listeners_.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace rtl
