// The certificate file loader over arbitrary file content: a certificate
// loads with two 40-character keys or raises EZMQError, nothing else.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "mq/ZMQ.Certificate.h"
#include "mq/ZMQ.Error.h"
#include "wisp/wisp.Modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static wisp::ModuleScope modules;
  static const std::string path = ScratchFolder() + "/certificate";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(AData), std::streamsize(ASize));
  }
  try {
    wisp::TZCertificate certificate(path);
    if (certificate.PublicTxt().size() != 40 || certificate.SecretTxt().size() != 40) std::abort();
  } catch (const wisp::EZMQError&) {
  }
  return 0;
}
