#pragma once

// Host name and local IPv4 addresses: listing them, their /24 network
// address, and the 254 host addresses of such a network.

#include <memory>
#include <string>

#include "rtl/Exception.h"
#include "rtl/Object.h"
#include "rtl/StringList.h"
#include "rtl/SysNetwork.h"

namespace wisp {

class tnw : public rtl::TObject {
  RTL_CLASS(tnw, rtl::TObject)

 public:
  // An address with fewer than four dot-separated parts.
  class EInvalidAddress : public rtl::Exception {
   public:
    using rtl::Exception::Exception;
  };

  static std::string GetHostName();
  // Every local address, IPv4 and IPv6, in the system's order.
  static std::unique_ptr<rtl::TStringList> GetIPNew();
  // The local IPv4 addresses without 127.0.0.1, 0.0.0.0 and empty entries;
  // with adot0 each as its network address.
  static std::unique_ptr<rtl::TStringList> getips(bool adot0);
  // 192.168.1.37 -> 192.168.1.0
  static std::string dot0(const std::string& aip);
  // 192.168.1.37 -> 192.168.1
  static std::string ChopLast(const std::string& aip);
  // Ends with ".0".
  static bool IsRange(const std::string& aip);
  // x.y.z.1 to x.y.z.254.
  static std::unique_ptr<rtl::TStringList> GetRange(const std::string& arange);
  // Appends, for each address of getips(adot0), the 254 addresses of its
  // range when it is one, else the address itself.
  static void GetAll(bool adot0, rtl::TStrings* alist);

  // The address list the operations read (tests put in their own); returns
  // the previous one.
  static rtl::TAddressReader SetAddressReader(rtl::TAddressReader reader);
};

}  // namespace wisp
