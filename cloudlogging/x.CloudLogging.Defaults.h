#pragma once

#include <optional>
#include <string>

// Where a program logs when it names no broker: the loopback default, or
// the broker the environment variable WISP_BROKER names ("HOST:PORT",
// "[IPv6]:PORT" or "tcp://HOST:PORT"), so that a test run, a second build or
// a program started by hand can be pointed elsewhere without code.
namespace wisp {

inline constexpr int DefaultBrokerPort = 7337;
inline constexpr const char* LoopbackBrokerHost = "127.0.0.1";
inline constexpr const char* BrokerVariable = "WISP_BROKER";
// The broker's Curve public key, when the link is to be secured.
inline constexpr const char* BrokerKeyVariable = "WISP_BROKER_KEY";
// Beside the executable: the broker's public certificate file or its bare
// key; and the program's own key pair for a broker that admits known keys.
inline constexpr const char* BrokerKeyFile = "wisp/broker.key";
inline constexpr const char* ClientCertificateFile = "wisp/client.cert";

struct TBrokerAddress {
  std::string Host;
  int Port = 0;
  bool operator==(const TBrokerAddress&) const = default;
};

// "HOST:PORT", "[IPv6]:PORT" or "tcp://" followed by either; nothing for
// any other text (no port, a port out of 1..65535, an empty host).
std::optional<TBrokerAddress> ParseBrokerAddress(const std::string& AText);

// WISP_BROKER when it is set and parses, else 127.0.0.1 and DefaultBrokerPort.
TBrokerAddress DefaultBrokerAddress();

// The broker key a program uses when its code names none: WISP_BROKER_KEY
// when set, else what wisp/broker.key beside the executable gives, else
// empty (a plain link).
std::string DefaultBrokerKey();
// The key a broker-key file holds (a public certificate file or the bare
// key); empty when there is no such file; a text that is no key when the
// file is there but holds none.
std::string BrokerKeyFromFile(const std::string& AFilename);

// "tcp://HOST:PORT", with brackets around an IPv6 host.
std::string BrokerEndpoint(const TBrokerAddress& AAddress);

}  // namespace wisp
