#include "cloudlogging/x.CloudLogging.Defaults.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "mq/ZMQ.Certificate.h"
#include "rtl/Files.h"
#include "rtl/SysInfo.h"

namespace wisp {

std::optional<TBrokerAddress> ParseBrokerAddress(const std::string& AText) {
  std::string text = AText;
  if (text.rfind("tcp://", 0) == 0) text.erase(0, 6);
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  else if (host.find(':') != std::string::npos)
    return std::nullopt;  // an IPv6 host needs its brackets
  int port = 0;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, port);
  if (host.empty() || error != std::errc() || end != last || first == last || port < 1 ||
      port > 65535)
    return std::nullopt;
  return TBrokerAddress{host, port};
}

TBrokerAddress DefaultBrokerAddress() {
  if (const char* given = std::getenv(BrokerVariable); given != nullptr && *given != '\0')
    if (const auto address = ParseBrokerAddress(given)) return *address;
  return TBrokerAddress{LoopbackBrokerHost, DefaultBrokerPort};
}

std::string DefaultBrokerKey() {
  // A key given but unusable is kept: the connection then fails and says
  // so, where falling back to a plain link would hide it.
  if (const char* given = std::getenv(BrokerKeyVariable); given != nullptr && *given != '\0')
    return given;
  return BrokerKeyFromFile(rtl::JoinPath(rtl::ExecutableFolder(), BrokerKeyFile));
}

std::string BrokerKeyFromFile(const std::string& AFilename) {
  const std::string key = ReadPublicKey(AFilename);
  if (!key.empty() || !std::filesystem::exists(AFilename)) return key;
  // There but holding no key: kept as a key that cannot work, so that the
  // link fails and says so instead of going out plain.
  return "unusable key in " + AFilename;
}

std::string BrokerEndpoint(const TBrokerAddress& AAddress) {
  const bool v6 = AAddress.Host.find(':') != std::string::npos;
  return "tcp://" + (v6 ? "[" + AAddress.Host + "]" : AAddress.Host) + ":" +
         std::to_string(AAddress.Port);
}

}  // namespace wisp
