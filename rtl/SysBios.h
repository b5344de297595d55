#pragma once

#include <string>

namespace rtl {

// The SMBIOS part of the system-information components, from the DMI files
// the kernel exposes under <root>/sys/class/dmi/id. A machine without DMI
// (many virtual machines, ARM boards) gives empty texts. Holds what the last
// Refresh read; nothing raises.
class TSysBios {
 public:
  explicit TSysBios(std::string root = "/") : root_(std::move(root)) {}

  void Refresh();

  const std::string& SystemManufacturer() const { return manufacturer_; }  // sys_vendor
  const std::string& SystemModel() const { return model_; }                // product_name
  const std::string& MotherboardModel() const { return board_; }           // board_name

 private:
  std::string root_;
  std::string manufacturer_, model_, board_;
};

}  // namespace rtl
