/*
 * Tests curve key-pair certificates. A new pair has 40-character texts that decode to its binary
 * public key. Save writes a public file and a "_secret" companion, and loading reads the companion
 * when it exists. Every malformed file fails with one message that names the file, and sockets
 * given the pairs complete a CURVE handshake. Each test gets its own temporary folder, made in
 * SetUp and removed in TearDown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "mq/ZMQ.h"

namespace wisp {
namespace {

namespace fs = std::filesystem;

class ZCertificate : public testing::Test {
 protected:
  // The folder name joins the process id and the test name, so tests in one run never share files
  // and parallel runs do not collide.
  void SetUp() override {
    FDir = fs::temp_directory_path() /
           ("wisp-cert-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FDir);
    FName = (FDir / "cert").string();
  }
  void TearDown() override { fs::remove_all(FDir); }

  static std::string Read(const std::string& APath) {
    std::ifstream file(APath, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }
  static void Write(const std::string& APath, const std::string& AText) {
    // The temporary stream truncates the file, writes the raw bytes and is closed at the end of
    // the statement, so the following load sees the full text.
    std::ofstream(APath, std::ios::binary) << AText;
  }
  // Gives the EZMQError message, or "loaded" when construction succeeds; any other exception type
  // is not caught and fails the test.
  static std::string LoadError(const std::string& AName) {
    try {
      TZCertificate certificate(AName);
    } catch (const EZMQError& e) {
      return e.Message();
    }
    return "loaded";
  }

  fs::path FDir;
  std::string FName;
};

TEST_F(ZCertificate, GeneratesAPairMatchingItsTexts) {
  TZCertificate a, b;
  // Z85 turns each 4 bytes into 5 characters, so a 32-byte curve key gives 32 / 4 × 5 = 40
  // characters.
  ASSERT_EQ(a.PublicTxt().size(), 40u);
  ASSERT_EQ(a.SecretTxt().size(), 40u);
  EXPECT_NE(a.PublicTxt(), b.PublicTxt());
  EXPECT_NE(a.PublicKey(), TZCurveKey{});
  TZCurveKey decoded{};
  // Decoding the text with the library's own Z85 routine checks that the stored text and the
  // binary key describe the same key.
  ZMQAPI().zmq_z85_decode(decoded.data(), a.PublicTxt().c_str());
  EXPECT_EQ(decoded, a.PublicKey());
}

TEST_F(ZCertificate, SaveWritesBothFilesAndLoadPrefersTheSecretOne) {
  TZCertificate original;
  original.Save(FName);
  // The public file holds only "public-key", with CRLF line ends and two-space indentation; the
  // secret file adds "secret-key" after a comma.
  EXPECT_EQ(Read(FName), "{\r\n  \"curve\": {\r\n    \"public-key\": \"" + original.PublicTxt() +
                             "\"\r\n  }\r\n}");
  EXPECT_EQ(Read(FName + "_secret"),
            "{\r\n  \"curve\": {\r\n    \"public-key\": \"" + original.PublicTxt() +
                "\",\r\n    \"secret-key\": \"" + original.SecretTxt() + "\"\r\n  }\r\n}");

  // Loading from FName reads the "_secret" companion, since the secret key can only come from
  // there.
  TZCertificate loaded(FName);
  EXPECT_EQ(loaded.PublicTxt(), original.PublicTxt());
  EXPECT_EQ(loaded.SecretTxt(), original.SecretTxt());
  EXPECT_EQ(loaded.PublicKey(), original.PublicKey());
  EXPECT_EQ(loaded.SecretKey(), original.SecretKey());

  // Without the secret file the pair has no secret key.
  fs::remove(FName + "_secret");
  // With the companion gone, only the public file is read: the public key matches and the secret
  // key is left zero.
  TZCertificate publicOnly(FName);
  EXPECT_EQ(publicOnly.PublicKey(), original.PublicKey());
  EXPECT_EQ(publicOnly.SecretKey(), TZCurveKey{});
  EXPECT_EQ(publicOnly.SecretTxt(), std::string(40, '0'));

  // Saving again overwrites.
  TZCertificate other;
  other.Save(FName);
  EXPECT_EQ(TZCertificate(FName).PublicTxt(), other.PublicTxt());
}

TEST_F(ZCertificate, UnusableFilesFailWithTheFileName) {
  const std::string key(40, 'a');
  const std::string expected = "Unable to load certificate from file " + FName + ".";
  EXPECT_EQ(LoadError(FName), expected);  // no file at all
  // In order: empty, unparsable, not an object, "curve" not an object, no "curve", no public key,
  // 39 and 41 characters, a number, and a character outside the Z85 alphabet.
  const std::vector<std::string> documents = {
      "",
      "{ not json",
      "[1, 2]",
      R"({"curve": "x"})",
      R"({"other": {"public-key": ")" + key + R"("}})",
      R"({"curve": {"secret-key": ")" + key + R"("}})",
      R"({"curve": {"public-key": ")" + key.substr(1) + R"("}})",
      R"({"curve": {"public-key": ")" + key + R"(a"}})",
      R"({"curve": {"public-key": 12}})",
      R"({"curve": {"public-key": ")" + std::string(39, 'a') + "~\"}}",  // not Z85
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    Write(FName, document);
    EXPECT_EQ(LoadError(FName), expected);
  }
  // A short secret key is accepted as "no secret key".
  Write(FName + "_secret",
        R"({"curve": {"public-key": ")" + key + R"(", "secret-key": "short"}})");
  TZCertificate loaded(FName);
  EXPECT_EQ(loaded.PublicTxt(), key);
  EXPECT_EQ(loaded.SecretKey(), TZCurveKey{});
}

TEST_F(ZCertificate, SaveToAMissingFolderRaises) {
  TZCertificate certificate;
  // Unlike the JSON saver, Save does not create missing folders and raises instead.
  EXPECT_THROW(certificate.Save((FDir / "missing" / "cert").string()), rtl::Exception);
}

TEST_F(ZCertificate, AppliedPairsCompleteACurveHandshake) {
  TZCertificate server, client;
  TZContext context;
  TZSocket router(&context, TZSocketType::Router);
  // The server pair is applied and CURVE server mode set before Bind; binding to "*" returns the
  // chosen port.
  server.Apply(router);
  router.SetCurveServer(true);
  int port = router.Bind("tcp://127.0.0.1:*");
  ASSERT_GT(port, 0);

  TZSocket dealer(&context, TZSocketType::Dealer);
  client.Apply(dealer);
  // A CURVE client must know the server's public key text before it connects.
  dealer.SetCurveServerKey(server.PublicTxt());
  ASSERT_TRUE(dealer.Connect("tcp://127.0.0.1:" + std::to_string(port)));
  PZMessage message = TZMessage::Create();
  message->PushString("secret hello");
  ASSERT_TRUE(dealer.Send(message));
  ASSERT_EQ(router.Poll(ZPOLLIN, 5000), TZPollResult::PollAvailable);
  PZMessage received = router.Receive();
  ASSERT_NE(received, nullptr);
  // A Router puts the sender's routing frame in front of each received message.
  received->Pop();  // routing frame
  EXPECT_EQ(received->PopString(), "secret hello");

  // A client that trusts another server key never gets through.
  TZSocket stranger(&context, TZSocketType::Dealer);
  TZCertificate().Apply(stranger);
  // The stranger trusts the client's public key instead of the server's, so its handshake fails
  // and nothing reaches the router within 200 ms.
  stranger.SetCurveServerKey(client.PublicKey());
  ASSERT_TRUE(stranger.Connect("tcp://127.0.0.1:" + std::to_string(port)));
  message = TZMessage::Create();
  message->PushString("intruder");
  stranger.Send(message);
  EXPECT_EQ(router.Poll(ZPOLLIN, 200), TZPollResult::PollTimeout);
}

}  // namespace
}  // namespace wisp
