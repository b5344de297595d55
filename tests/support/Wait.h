#pragma once

// Waiting for something another thread or process does: polls a condition
// until it holds or the time is up. Tests never sleep a fixed time instead.
#include <chrono>
#include <functional>
#include <thread>

namespace wisp::test {

// Polls APredicate every AStep until it holds (true) or ATimeout passes
// (false).
inline bool WaitUntil(const std::function<bool()>& APredicate,
                      std::chrono::milliseconds ATimeout = std::chrono::milliseconds(5000),
                      std::chrono::milliseconds AStep = std::chrono::milliseconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(AStep);
  }
  return true;
}

}  // namespace wisp::test
