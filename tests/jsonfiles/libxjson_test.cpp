// JSON object files: saving, loading, the text forms, the file routines and
// downloading from a small HTTP server on 127.0.0.1.

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "client/liblogtest.h"
#include "jsonfiles/libXJson.h"
#include "rtl/Files.h"

namespace wisp {
namespace {

namespace fs = std::filesystem;

class TRecord : public rtl::TObject {
  RTL_CLASS(TRecord, rtl::TObject)
 public:
  std::string Text;
  std::vector<int> Numbers;
  int Hidden = 0;  // public, not published
};

}  // namespace
}  // namespace wisp

RTL_DESCRIBE(wisp::TRecord, "test") {
  using wisp::TRecord;
  c.Published()
      .Property("Text", &TRecord::Text, &TRecord::Text)
      .Property("Numbers", &TRecord::Numbers, &TRecord::Numbers);
  c.Public().Property("Hidden", &TRecord::Hidden, &TRecord::Hidden);
}

namespace wisp {
namespace {

class TempDir {
 public:
  TempDir() {
    static int n = 0;
    path_ = fs::temp_directory_path() / ("libxjson_" + std::to_string(getpid()) + "_" + std::to_string(++n));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string Slurp(const std::string& fn) { return rtl::ReadAllText(fn); }

TEST(JSerial, SaveAndLoadRoundTrip) {
  TempDir dir;
  TJSerial js;
  TRecord r;
  r.Text = "a  b \xC3\xA9 \xF0\x9F\x98\x80 /";
  r.Numbers = {1, 2};
  const std::string fn = dir / "new/sub/r.json";
  ASSERT_TRUE(js.SaveObject(&r, fn));  // missing folders are made
  EXPECT_EQ(Slurp(fn), "{\"Text\":\"a  b \xC3\xA9 \xF0\x9F\x98\x80 \\/\",\"Numbers\":[1,2]}");

  TRecord back;
  EXPECT_EQ(js.Loadobject(&back, fn), Slurp(fn));
  EXPECT_EQ(back.Text, r.Text);
  EXPECT_EQ(back.Numbers, r.Numbers);

  // The indented file gives the same object, and its stripped text is the
  // compact form.
  std::string written;
  const std::string indented = dir / "indented.json";
  ASSERT_TRUE(js.SaveObjectGetJS(&r, indented, written));
  EXPECT_EQ(Slurp(indented), written);
  EXPECT_NE(written.find("\r\n    \"Numbers\": [\r\n"), std::string::npos);
  EXPECT_EQ(js.LoadJSFile(indented), js.GetJSRaw(&r));
  TRecord fromIndented;
  js.Loadobject(&fromIndented, indented);
  EXPECT_EQ(fromIndented.Text, r.Text);
  EXPECT_EQ(fromIndented.Numbers, r.Numbers);
}

TEST(JSerial, WhiteSpaceSeparatesTokensWhenLoading) {
  TempDir dir;
  TJSerial js;
  const std::string fn = dir / "r.json";
  ASSERT_EQ(Stringtofile(R"({ "Numbers" : [1 2] })", fn), 0);
  TRecord r;
  r.Numbers = {9};
  EXPECT_THROW(js.Loadobject(&r, fn), EJsonDeserializeError);  // never [12]
  EXPECT_EQ(r.Numbers, std::vector<int>{9});
  EXPECT_EQ(js.LoadJSFile(fn), R"({"Numbers":[12]})");  // the stripped text itself
  EXPECT_THROW(js.LoadobjectJS(&r, "[1 2]"), EJsonDeserializeError);
  EXPECT_EQ(js.LoadobjectJS(&r, "{ \"Text\" : \" x \" }"), "{\"Text\":\" x \"}");
  EXPECT_EQ(r.Text, " x ");
  EXPECT_EQ(js.LoadobjectJS(&r, ""), "");
}

// A file naming a member twice (a hand-edited wisp.json, say) is read from
// the first.
TEST(JSerial, TheFirstOfTwoMembersOfOneNameWins) {
  TempDir dir;
  TJSerial js;
  const std::string fn = dir / "twice.json";
  ASSERT_EQ(Stringtofile(R"({"Text":"first","Numbers":[1],"text":"case","Text":"second"})", fn), 0);
  TRecord r;
  js.Loadobject(&r, fn);
  EXPECT_EQ(r.Text, "first");
}

TEST(JSerial, MissingOrEmptyFilesLeaveTheObject) {
  TempDir dir;
  TJSerial js;
  tlogtest* logger = ClassLogger(&js);
  logger->SetEnabled(true);
  TRecord r;
  r.Text = "kept";
  for (const char* content : {static_cast<const char*>(nullptr), "", " \r\n "}) {
    const std::string fn = dir / "f.json";
    rtl::DeleteFile(fn);
    if (content) {
      ASSERT_EQ(Stringtofile(content, fn), 0);
    }
    const auto before = logger->msgcount();
    EXPECT_EQ(js.Loadobject(&r, fn), "");
    EXPECT_GT(logger->msgcount(), before);  // "Could not load"
    EXPECT_EQ(r.Text, "kept");
  }
}

TEST(JSerial, SavingNothingOrNowhere) {
  TempDir dir;
  TJSerial js;
  const std::string fn = dir / "f.json";
  ASSERT_EQ(Stringtofile("old", fn), 0);
  EXPECT_FALSE(js.SaveObject(nullptr, fn));
  EXPECT_EQ(Slurp(fn), "old");
  TRecord r;
  EXPECT_FALSE(js.SaveObject(&r, fn + "/below/a/file.json"));
  EXPECT_NE(Stringtofile("x", fn + "/x.json"), 0);
}

TEST(JSerial, FileToStringCodes) {
  TempDir dir;
  std::string text = "unchanged";
  EXPECT_EQ(Filetostring(text, dir / "missing.json"), -1);
  EXPECT_EQ(text, "unchanged");
  fs::create_directories(dir / "folder.json");
  EXPECT_EQ(Filetostring(text, dir / "folder.json"), -1);  // not a file
  // A name that cannot name a file at all is a failure, not an absence:
  // empty, too long a part, too long a path, a NUL inside, a missing folder,
  // a file where a folder should be.
  const std::string root = dir / "";
  std::string longPath = root;
  while (longPath.size() < 5000) longPath += "ab/";
  ASSERT_EQ(Stringtofile("{}", dir / "plain.json"), 0);
  for (const std::string& bad : {std::string(), dir / std::string(300, 'n'), longPath + "f.json",
                                 root + std::string("a\0b", 3), dir / "none/f.json", dir / "plain.json/f.json"}) {
    EXPECT_EQ(Filetostring(text, bad), 2) << bad.size();
    EXPECT_EQ(text, "unchanged");
  }
  const std::string unreadable = dir / "locked.json";
  ASSERT_EQ(Stringtofile("{}", unreadable), 0);
  fs::permissions(unreadable, fs::perms::none);
  if (getuid() != 0) {
    EXPECT_EQ(Filetostring(text, unreadable), 2);
  }
  const std::string bom = dir / "bom.json";
  ASSERT_EQ(Stringtofile("\xEF\xBB\xBF{}", bom), 0);
  EXPECT_EQ(Filetostring(text, bom), 0);
  EXPECT_EQ(text, "{}");
}

TEST(JSerial, LevelAndOptions) {
  TJSerial js;
  TRecord r;
  r.Hidden = 5;
  EXPECT_EQ(js.GetJSRaw(&r), R"({"Text":""})");
  std::unique_ptr<tSerializeroptions> o = js.makeso(&r);
  EXPECT_EQ(o->aObject(), &r);
  o->SetLevelPublic(true);
  EXPECT_EQ(js.GetJSRaw(&r, o.get()), R"({"Text":"","Hidden":5})");
  js.soLevel = slPublicProperty;
  EXPECT_EQ(js.GetJSRaw(&r), R"({"Text":"","Hidden":5})");

  js.soLevel = slPublishedProperty;
  tSerializeroptions mine;
  js.so = &mine;
  r.Text = "\xC3\xA9";
  EXPECT_EQ(js.GetJS(&r), "{\r\n    \"Text\": \"\\u00E9\"\r\n}");
  EXPECT_EQ(mine.JS(), R"({"Text":"\u00E9"})");
  EXPECT_EQ(TJSerial::Clean(R"("a"b")"), "ab");
  EXPECT_EQ(TJSerial::Clean("plain"), "plain");
}

TEST(JSerial, SharedInstanceExists) {
  ASSERT_NE(JSerial, nullptr);
  EXPECT_EQ(JSerial->soLevel, slPublishedProperty);
  EXPECT_EQ(JSerial->so, nullptr);
}

// ---- Downloading ----

class TTestServer {
 public:
  TTestServer() {
    server_.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("downloaded body", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(10'000, 'x'), "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
    server_.Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/hostname");
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 500 && !release_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Bound and listening already: connections wait for the accept loop.
  }
  ~TTestServer() {
    release_ = true;
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void Release() { release_ = true; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> release_{false};
};

TEST(JSerialDownload, StoresTheBodyOnlyOnSuccess) {
  TTestServer server;
  TempDir dir;
  TJSerial js;
  js.DownloadLimits.MaxBodyBytes = 1000;
  const std::string fn = dir / "target.txt";

  EXPECT_TRUE(js.downloadfile(server.Url("/file"), fn));
  EXPECT_EQ(Slurp(fn), "downloaded body");

  ASSERT_EQ(Stringtofile("previous", fn), 0);
  EXPECT_FALSE(js.downloadfile(server.Url("/missing"), fn));  // 404
  EXPECT_EQ(Slurp(fn), "previous");
  EXPECT_FALSE(js.downloadfile(server.Url("/big"), fn));  // over the cap
  EXPECT_EQ(Slurp(fn), "previous");
  EXPECT_TRUE(js.downloadfile(server.Url("/moved"), fn));  // a redirect to http
  EXPECT_EQ(Slurp(fn), "downloaded body");

  ASSERT_EQ(Stringtofile("previous", fn), 0);
  EXPECT_FALSE(js.downloadfile(server.Url("/elsewhere"), fn));  // a redirect to file://
  EXPECT_FALSE(js.downloadfile("file:///etc/hostname", fn));
  EXPECT_FALSE(js.downloadfile(server.Url("/file"), dir / "no/folder/target.txt"));
  EXPECT_EQ(Slurp(fn), "previous");
}

TEST(JSerialDownload, AStallingServerTimesOut) {
  TTestServer server;
  TempDir dir;
  TJSerial js;
  js.DownloadLimits.TotalTimeoutMs = 500;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(js.downloadfile(server.Url("/stall"), dir / "t.txt"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(rtl::FileExists(dir / "t.txt"));
  server.Release();
}

}  // namespace
}  // namespace wisp
