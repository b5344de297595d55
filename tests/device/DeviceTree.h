#pragma once

// The device fixture tree (tests/fixtures/device/linux) and copies of it in
// a temporary folder that a test may change, with the address list that
// goes with it.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <net/if.h>

#include "rtl/Files.h"
#include "rtl/SysNetwork.h"

namespace wisp::testing {

inline std::string FixtureRoot() { return std::string(WISP_FIXTURES_DIR) + "/device/linux"; }

constexpr unsigned kUpRunning = IFF_UP | IFF_RUNNING | IFF_BROADCAST | IFF_MULTICAST;
constexpr unsigned kLoopback = IFF_UP | IFF_RUNNING | IFF_LOOPBACK;

// What getifaddrs gives on the fixture machine: lo, eth0; wlan0 has none.
inline std::vector<rtl::TInterfaceAddress> FixtureAddresses() {
  return {{"lo", 4, "127.0.0.1", "255.0.0.0", kLoopback},
          {"eth0", 4, "192.168.1.20", "255.255.255.0", kUpRunning},
          {"lo", 6, "::1", "", kLoopback},
          {"eth0", 6, "2001:db8::20", "", kUpRunning}};
}

// A copy of the fixture tree in a temporary folder, removed afterwards.
class TDeviceTree {
 public:
  TDeviceTree() {
    static std::atomic<int> serial{0};
    root_ = (std::filesystem::temp_directory_path() /
             ("wisp_device_" + std::to_string(getpid()) + "_" + std::to_string(serial++)))
                .string();
    std::filesystem::copy(FixtureRoot(), root_, std::filesystem::copy_options::recursive);
  }
  ~TDeviceTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TDeviceTree(const TDeviceTree&) = delete;
  TDeviceTree& operator=(const TDeviceTree&) = delete;

  const std::string& Root() const { return root_; }
  void Write(const std::string& relative, const std::string& text) const {
    const std::string path = root_ + "/" + relative;
    rtl::ForceDirectories(rtl::ExtractFileDir(path));
    rtl::WriteAllText(path, text);
  }
  void Remove(const std::string& relative) const {
    std::filesystem::remove_all(root_ + "/" + relative);
  }

 private:
  std::string root_;
};

}  // namespace wisp::testing
