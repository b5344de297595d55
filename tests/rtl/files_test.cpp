/*
 * Checks the path and file helpers of the rtl library. Text helpers such as JoinPath and the
 * Extract functions run on literal paths. The folder, read and write tests each work inside a
 * TempDir that is created fresh and deleted with everything in it when the test ends. Raw bytes
 * are written and read by local helpers, so byte order marks and encodings are seen exactly as
 * stored.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "rtl/Files.h"

using namespace rtl;
namespace fs = std::filesystem;

namespace {

// A fresh temporary folder, removed with its content afterwards.
class TempDir {
 public:
  // Process id plus a counter keeps each TempDir in one run apart from the others and from other
  // runs.
  TempDir() {
    path_ = fs::temp_directory_path() / ("rtl_files_" + std::to_string(getpid()) + "_" +
                                         std::to_string(counter_++));
    fs::create_directories(path_);
  }
  // The error_code form of remove_all reports failure instead of throwing from the destructor.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string Str() const { return path_.string(); }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// Binary mode keeps every byte as given, including zero bytes, with no newline translation.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Files, JoinPath) {
  struct Case {
    const char* a;
    const char* b;
    char sep;
    const char* joined;
  } cases[] = {
      {"exe", "wisp", '\\', "exe\\wisp"},
      {"exe\\", "wisp", '\\', "exe\\wisp"},
      {"exe\\", "\\wisp", '\\', "exe\\wisp"},
      {"exe", "\\wisp", '\\', "exe\\wisp"},
      {"c:/app/bin", "wisp/wisp.json", '\\', "c:\\app\\bin\\wisp\\wisp.json"},
      {"", "wisp.json", '\\', "\\wisp.json"},
      {"", "\\wisp.json", '\\', "\\wisp.json"},
      {"/opt/app", "CFG", '/', "/opt/app/CFG"},
      {"/opt/app/", "/CFG", '/', "/opt/app/CFG"},
      {"C:\\app", "CFG\\a.json", '/', "C:/app/CFG/a.json"},
      {"/opt/app", "", '/', "/opt/app/"},
      {"", "", '/', "/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JoinPath(c.a, c.b, c.sep), c.joined) << c.a << " + " << c.b;
}

TEST(Files, PathParts) {
  EXPECT_EQ(ExtractFileName("/a/b/wisp.json"), "wisp.json");
  EXPECT_EQ(ExtractFileName("c:\\x\\app.exe"), "app.exe");
  EXPECT_EQ(ExtractFilePath("/a/b/wisp.json"), "/a/b/");
  // Unlike ExtractFilePath the trailing delimiter is dropped, except at the root, where "/wisp"
  // gives "/".
  EXPECT_EQ(ExtractFileDir("/a/b/wisp.json"), "/a/b");
  EXPECT_EQ(ExtractFileDir("/wisp"), "/");
  // A dot in a folder name is no extension, only the last dot of the name counts, and a name that
  // starts with its only dot has none.
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(ExtractFileExt("/a/c.tar.gz"), ".gz");
  EXPECT_EQ(ExtractFileExt("/a/.hidden"), "");
  EXPECT_EQ(ChangeFileExt("/a/app.exe", ""), "/a/app");
  EXPECT_EQ(ChangeFileExt("/a/app", ".json"), "/a/app.json");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
}

TEST(Files, ForceDirectoriesCreatesMissingParents) {
  TempDir dir;
  std::string deep = JoinPath(dir.Str(), "wisp/CFG/inner");
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  // A folder that already exists counts as success.
  EXPECT_TRUE(ForceDirectories(deep));  // already there
  EXPECT_FALSE(ForceDirectories(""));
  WriteBytes(dir / "file", "x");
  // A plain file where a parent folder should be makes the call fail rather than replace it.
  EXPECT_FALSE(ForceDirectories(JoinPath(dir / "file", "sub")));  // a file in the way
}

TEST(Files, ReadChoosesTheEncodingByByteOrderMark) {
  TempDir dir;
  const std::string text = "h\xC3\xA9llo \xF0\x9F\x98\x80";  // é and an emoji (a surrogate pair)
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain", text},
      {"utf8bom", "\xEF\xBB\xBF" + text},
      {"utf16le", std::string("\xFF\xFE" "h\0\xE9\0l\0l\0o\0 \0\x3D\xD8\x00\xDE", 18)},
      {"utf16be", std::string("\xFE\xFF" "\0h\0\xE9\0l\0l\0o\0 \xD8\x3D\xDE\x00", 18)},
  };
  // The UTF-16 cases pass 18 as the length so their zero bytes stay in the string; all four files
  // must read as the same UTF-8 text.
  for (const auto& c : cases) {
    WriteBytes(dir / c.name, c.bytes);
    EXPECT_EQ(ReadAllText(dir / c.name), text) << c.name;
  }
  WriteBytes(dir / "empty", "");
  EXPECT_EQ(ReadAllText(dir / "empty"), "");
  EXPECT_THROW(ReadAllText(dir / "missing"), EFileError);
  // Reading a folder fails just like reading a missing file.
  EXPECT_THROW(ReadAllText(dir.Str()), EFileError);
}

TEST(Files, WriteReplacesWithUTF8WithoutByteOrderMark) {
  TempDir dir;
  std::string path = dir / "wisp.json";
  WriteBytes(path, "\xEF\xBB\xBF" "a much longer old content");
  WriteAllText(path, "{\"caf\xC3\xA9\":1}");
  // The old, longer content and its byte order mark are gone entirely; no tail of the old bytes is
  // left.
  EXPECT_EQ(ReadBytes(path), "{\"caf\xC3\xA9\":1}");
  // The write leaves only the target file in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Str()), fs::directory_iterator()), 1);
  // Missing folders are not created; the write fails instead.
  EXPECT_THROW(WriteAllText(dir / "no/such/folder/x.json", "x"), EFileError);
  EXPECT_TRUE(DeleteFile(path));
  EXPECT_FALSE(FileExists(path));
}
