/*
 * Finds where the broker's certificate lives, tells whether an endpoint is reachable only from
 * this machine, and keeps the admitted client keys. TAllowList reads one public key per regular
 * file in its folder into a fresh set and swaps it in under the lock. Admits, called by the Curve
 * authenticator, then checks keys against a whole set.
 */
#include "tools/wisp-broker/LinkSecurity.h"

#include <filesystem>

#include "mq/ZMQ.Certificate.h"
#include "rtl/Files.h"
#include "rtl/SysInfo.h"

namespace wisp::broker {

std::string DefaultDataFolder() {
  // A prefix test: an executable under /usr/ counts as installed.
  return rtl::ExecutableFolder().rfind("/usr/", 0) == 0 ? "/var/lib/wisp" : ".";
}

std::string BrokerCertificateFile(const std::string& ADataFolder) {
  return rtl::JoinPath(ADataFolder, "broker.cert");
}

bool IsLocalEndpoint(const std::string& AEndpoint) {
  if (AEndpoint.rfind("ipc://", 0) == 0 || AEndpoint.rfind("inproc://", 0) == 0) return true;
  if (AEndpoint.rfind("tcp://", 0) != 0) return false;
  const std::string address = AEndpoint.substr(6);
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  // An interface name or "*" may stand for any address.
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

TAllowList::TAllowList(std::string AFolder, TOutput& AOutput)
    : FFolder(std::move(AFolder)), FOutput(AOutput) {}

void TAllowList::Reload() {
  std::set<std::string> keys;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(FFolder, error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string key = ReadPublicKey(entry.path().string());
    if (!key.empty()) keys.insert(key);
  }
  if (error) FOutput.Line("!! cannot read the folder of admitted keys " + FFolder);
  size_t count = 0;
  {
    std::lock_guard lock(FLock);
    FKeys = std::move(keys);
    FReported.clear();
    count = FKeys.size();
  }
  FOutput.Line("-- " + std::to_string(count) + " client key(s) admitted from " + FFolder);
}

bool TAllowList::Admits(const std::string& APublicKey) {
  {
    std::lock_guard lock(FLock);
    if (FKeys.count(APublicKey) != 0) return true;
    // A refused key is reported only on its first refusal. Reload clears FReported, so the key is
    // reported again after that. The line is written outside the lock.
    if (!FReported.insert(APublicKey).second) return false;
  }
  FOutput.Line("!! refused a client with the key " + APublicKey + " (no file for it in " +
               FFolder + ")");
  return false;
}

size_t TAllowList::Count() const {
  std::lock_guard lock(FLock);
  return FKeys.size();
}

}  // namespace wisp::broker
