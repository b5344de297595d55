#pragma once

#include <mutex>

namespace wisp {

// A field guarded by a mutex, read or set under it.
template <class T>
T ReadLocked(std::mutex& lock, const T& field) {
  std::lock_guard guard(lock);
  return field;
}
template <class T>
void WriteLocked(std::mutex& lock, T& field, const T& value) {
  std::lock_guard guard(lock);
  field = value;
}

}  // namespace wisp
