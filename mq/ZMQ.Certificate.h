#pragma once

#include <memory>
#include <string>

#include "mq/ZMQ.Socket.h"

namespace wisp {

// One Curve key pair, kept in two JSON files: the name given holds the public
// key, the name followed by "_secret" holds both keys.
class TZCertificate {
 public:
  // A fresh key pair. When the library cannot make one (no Curve support)
  // both keys are all zero and both texts forty "0" digits.
  TZCertificate();
  // Loads the pair from the files Save writes, preferring the secret file.
  // Without a secret key the secret is all zero. Raises EZMQError "Unable to
  // load certificate from file %s." when no usable public key is found.
  explicit TZCertificate(const std::string& AFilename);

  // Writes AFilename (public key) and AFilename + "_secret" (both keys, the
  // file readable by its owner only), overwriting them. A file that cannot be written raises rtl::Exception.
  void Save(const std::string& AFilename) const;
  // Puts the secret, then the public key on the socket.
  void Apply(TZSocket& ASocket) const;

  const TZCurveKey& PublicKey() const { return FPublicKey; }
  const TZCurveKey& SecretKey() const { return FSecretKey; }
  // 40 characters of Z85 text each.
  const std::string& PublicTxt() const { return FPublicTxt; }
  const std::string& SecretTxt() const { return FSecretTxt; }

 private:
  TZCurveKey FPublicKey{};
  TZCurveKey FSecretKey{};
  std::string FPublicTxt;
  std::string FSecretTxt;
};

// The pair kept at AFilename, made and saved there (folder included) when
// neither file exists yet; ACreated tells which. Raises as the loading
// constructor does, and rtl::Exception when the files cannot be written.
std::unique_ptr<TZCertificate> LoadOrCreateCertificate(const std::string& AFilename,
                                                       bool* ACreated = nullptr);

// Whether AText is a Curve key: 40 characters of valid Z85.
bool IsCurveKeyText(const std::string& AText);

// The public key a file gives: the bare 40-character key (white space
// around it aside) or a certificate file as Save writes it. Empty when the
// file is missing or gives no valid key.
std::string ReadPublicKey(const std::string& AFilename);

}  // namespace wisp
