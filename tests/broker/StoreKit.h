#pragma once

// Shared pieces of the log store tests: a temporary folder and records of
// every kind.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/wisp-broker/ReceivedRecord.h"
#include "tools/wisp-broker/Wire.h"

namespace wisp::broker::test {

// A fresh folder under the system's temporary folder, removed with its files.
class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wisp-store-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    FPath = pattern;
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  std::string File(const std::string& AName) const { return (FPath / AName).string(); }

 private:
  std::filesystem::path FPath;
};

inline std::string ReadFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& APath, const std::string& AContent) {
  std::ofstream(APath, std::ios::binary) << AContent;
}

// A decoded record with every field set.
inline TReceivedRecord Stored(const std::string& AText, TgoLogLevel ALevel = TgoLogLevel::FYI,
                              const std::string& AClass = "TProbe", int AClient = 1,
                              double AReceived = 46000.25) {
  TReceivedRecord r;
  r.Client = AClient;
  r.Received = AReceived;
  r.Peer = std::string("\x00\x6b\x8b\x45\x67", 5);
  r.Service = "test";
  TgoLogMessageProtocol& m = r.Record;
  m.MessageText = AText;
  m.Level = ALevel;
  m.ProcessId = 4242;
  m.ThreadId = 7;
  m.AppName = "probe";
  m.TimeStamp = AReceived - 0.0001;
  m.LogClass = AClass;
  m.ClientID = 46000.5 + 4242;
  return r;
}

}  // namespace wisp::broker::test
