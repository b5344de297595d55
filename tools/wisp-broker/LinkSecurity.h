#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "tools/wisp-broker/Output.h"

namespace wisp::broker {

// Where the broker keeps its certificate when --data names no folder: the
// current folder for a program run from a build tree, /var/lib/wisp for an
// installed one.
std::string DefaultDataFolder();
// The broker's Curve certificate in ADataFolder: this file holds the public
// key (what clients get as wisp/broker.key), the one with "_secret" after it
// both keys.
std::string BrokerCertificateFile(const std::string& ADataFolder);

// Whether an endpoint is reachable from this machine only: tcp on a loopback
// address (127.x.y.z, ::1, localhost), or ipc and inproc.
bool IsLocalEndpoint(const std::string& AEndpoint);

// The clients --allow admits: one file per client in a folder, each holding
// the client's public key (its wisp/client.cert, or the bare key). A client
// refused is reported once with its key. Safe to call from any thread.
class TAllowList {
 public:
  TAllowList(std::string AFolder, TOutput& AOutput);
  // Reads the folder again; reports how many keys it holds.
  void Reload();
  // The check for the Curve server's authenticator.
  bool Admits(const std::string& APublicKey);
  size_t Count() const;

 private:
  const std::string FFolder;
  TOutput& FOutput;
  mutable std::mutex FLock;
  std::set<std::string> FKeys;
  std::set<std::string> FReported;
};

}  // namespace wisp::broker
