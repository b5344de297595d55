/*
 * Makes, loads and saves Curve key pairs, keeping each key both as 32-byte binary and as
 * 40-character Z85 text. Keys live in JSON documents under a "curve" object, the public key in one
 * file and both keys in a second file whose name adds "_secret". DecodeKey is the one validity
 * test used for loading, for bare-key text and for file contents.
 */
#include "mq/ZMQ.Certificate.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "mq/ZMQ.API.h"
#include "mq/ZMQ.Error.h"

namespace wisp {

namespace {

using json = nlohmann::ordered_json;

const std::string ZERO_KEY_TEXT(40, '0');
const char* const SECRET_SUFFIX = "_secret";

// Z85 text of exactly 40 characters into a binary key; false when the text is
// not valid Z85.
bool DecodeKey(const std::string& AText, TZCurveKey& AKey) {
  if (AText.size() != 40) return false;
  TZCurveKey key{};
  // Decoding goes into a local key so AKey is untouched when the text is rejected.
  if (ZMQAPI().zmq_z85_decode(key.data(), AText.c_str()) == nullptr) return false;
  AKey = key;
  return true;
}

std::string MemberText(const json& AObject, const char* AName) {
  auto it = AObject.find(AName);
  return (it != AObject.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// Two-space indentation with CR LF line breaks, UTF-8 without a byte-order
// mark. A private file is readable by its owner alone before it holds
// anything.
void WriteJsonFile(const std::string& AFilename, const json& ADocument, bool APrivate) {
  std::string text;
  for (char c : ADocument.dump(2)) {
    // Each line feed gains a preceding carriage return: "{\n" becomes "{\r\n".
    if (c == '\n') text += '\r';
    text += c;
  }
  if (APrivate) {
    { std::ofstream create(AFilename, std::ios::binary | std::ios::app); }
    std::error_code ignored;
    std::filesystem::permissions(
        AFilename, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ignored);
  }
  std::ofstream file(AFilename, std::ios::binary | std::ios::trunc);
  if (file) file << text;
  // Checking after the write also catches a failed open, since nothing is written then.
  if (!file) throw rtl::Exception("Cannot create file \"" + AFilename + "\".");
}

}  // namespace

TZCertificate::TZCertificate() {
  char publicText[41] = {};
  char secretText[41] = {};
  if (ZMQAPI().zmq_curve_keypair(publicText, secretText) != 0) {
    FPublicTxt = ZERO_KEY_TEXT;
    FSecretTxt = ZERO_KEY_TEXT;
    return;
  }
  FPublicTxt.assign(publicText, 40);
  FSecretTxt.assign(secretText, 40);
  DecodeKey(FPublicTxt, FPublicKey);
  DecodeKey(FSecretTxt, FSecretKey);
}

TZCertificate::TZCertificate(const std::string& AFilename) {
  try {
    std::string path = AFilename + SECRET_SUFFIX;
    // The secret file holds both keys, so it is read when present.
    if (!std::filesystem::exists(path)) path = AFilename;
    std::ifstream file(path, std::ios::binary);
    if (file) {
      std::stringstream content;
      content << file.rdbuf();
      // A parse error throws and lands in the catch below, leaving both texts empty.
      json document = json::parse(content.str());
      auto curve = document.is_object() ? document.find("curve") : document.end();
      if (curve != document.end() && curve->is_object()) {
        FPublicTxt = MemberText(*curve, "public-key");
        FSecretTxt = MemberText(*curve, "secret-key");
      }
    }
  } catch (const std::exception&) {
    // Unreadable or malformed: handled below as "no public key".
  }
  // A public key that is not valid Z85 is as unusable as a missing one.
  if (!DecodeKey(FPublicTxt, FPublicKey))
    throw EZMQError("Unable to load certificate from file " + AFilename + ".");
  // A missing or invalid secret key does not fail the load; the certificate then carries only a
  // usable public key.
  if (!DecodeKey(FSecretTxt, FSecretKey)) {
    FSecretTxt = ZERO_KEY_TEXT;
    FSecretKey = TZCurveKey{};
  }
}

void TZCertificate::Save(const std::string& AFilename) const {
  json document;
  // The public file is written with the public key alone; the secret key is then added to the same
  // document for the second file.
  document["curve"]["public-key"] = FPublicTxt;
  WriteJsonFile(AFilename, document, false);
  document["curve"]["secret-key"] = FSecretTxt;
  WriteJsonFile(AFilename + SECRET_SUFFIX, document, true);
}

std::unique_ptr<TZCertificate> LoadOrCreateCertificate(const std::string& AFilename,
                                                       bool* ACreated) {
  // Either file counts: with only one present, the loading constructor is used and may throw.
  const bool exists = std::filesystem::exists(AFilename) ||
                      std::filesystem::exists(AFilename + SECRET_SUFFIX);
  if (ACreated) *ACreated = !exists;
  if (exists) return std::make_unique<TZCertificate>(AFilename);
  auto certificate = std::make_unique<TZCertificate>();
  const auto folder = std::filesystem::path(AFilename).parent_path();
  // create_directories throws std::filesystem::filesystem_error when the folder cannot be made.
  if (!folder.empty()) std::filesystem::create_directories(folder);
  certificate->Save(AFilename);
  return certificate;
}

bool IsCurveKeyText(const std::string& AText) {
  TZCurveKey key{};
  return DecodeKey(AText, key);
}

std::string ReadPublicKey(const std::string& AFilename) {
  std::ifstream file(AFilename, std::ios::binary);
  if (!file) return {};
  std::stringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  // A bare key, maybe with a line end from an editor or echo.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.erase(0, 1);
  if (IsCurveKeyText(text)) return text;
  try {
    const json document = json::parse(text);
    auto curve = document.is_object() ? document.find("curve") : document.end();
    if (curve != document.end() && curve->is_object()) {
      std::string key = MemberText(*curve, "public-key");
      if (IsCurveKeyText(key)) return key;
    }
  } catch (const std::exception&) {
  }
  return {};
}

void TZCertificate::Apply(TZSocket& ASocket) const {
  ASocket.SetCurveSecretKey(FSecretKey);
  ASocket.SetCurvePublicKey(FPublicKey);
}

}  // namespace wisp
