#pragma once

#include <string>

namespace rtl {

// The operating-system part of the system-information components: what the
// tree under a root folder ("/" for this machine) says about the system.
// Holds what the last Refresh read; nothing raises.
class TSysOS {
 public:
  explicit TSysOS(std::string root = "/") : root_(std::move(root)) {}

  // Reads <root>/etc/os-release (else <root>/usr/lib/os-release) and
  // <root>/proc/sys/kernel/osrelease.
  void Refresh();

  // NAME ("Debian GNU/Linux").
  const std::string& OSName() const { return name_; }
  // VERSION ("12 (bookworm)"), else VERSION_ID.
  const std::string& OSEdition() const { return edition_; }
  // The kernel release ("6.1.0-18-amd64").
  const std::string& OSVersion() const { return version_; }

 private:
  std::string root_;
  std::string name_, edition_, version_;
};

}  // namespace rtl
