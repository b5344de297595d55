#pragma once

// Copy-under-lock: the one way a field guarded by a mutex is read or set by
// an accessor. The reader gets a copy, so it may use it (call an event, read
// a text) after the lock is gone and while others write.

#include <mutex>
#include <utility>

namespace rtl {

template <class T, class Mutex>
T ReadLocked(Mutex& lock, const T& field) {
  std::lock_guard guard(lock);
  return field;
}

template <class T, class Mutex, class V>
void WriteLocked(Mutex& lock, T& field, V&& value) {
  std::lock_guard guard(lock);
  field = std::forward<V>(value);
}

}  // namespace rtl
