#pragma once

// The holder behind a replaceable process-wide service (UI services, log
// services): the one in use, never null; a fresh headless one until the
// application installs its own, and again when it installs none.

#include <memory>
#include <mutex>
#include <utility>

namespace rtl {

template <class TService, class THeadless>
class TServiceSlot {
 public:
  std::shared_ptr<TService> Get() const {
    std::lock_guard lock(mutex_);
    return current_;
  }
  // Installs services (null: a fresh headless one); returns the previous.
  std::shared_ptr<TService> Set(std::shared_ptr<TService> services) {
    if (!services) services = std::make_shared<THeadless>();
    std::lock_guard lock(mutex_);
    std::swap(current_, services);
    return services;
  }
  // The headless services when they are the ones in use, else null.
  std::shared_ptr<THeadless> Headless() const {
    return std::dynamic_pointer_cast<THeadless>(Get());
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<TService> current_ = std::make_shared<THeadless>();
};

}  // namespace rtl
