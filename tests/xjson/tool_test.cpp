// wisp-json run as a process on real files and on standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct TRun {
  int status;
  std::string out, err;
};

class WispJsonTool : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("wisp-json-test-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string File(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs the tool with `args` (already quoted for the shell), standard input
  // from `input`.
  TRun Run(const std::string& args, const std::string& input = "") {
    std::string in = File("stdin", input);
    std::string cmd = std::string("'") + WISP_JSON_EXE + "' " + args + " <'" + in + "' >'" +
                      (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir_ / "out"), Slurp(dir_ / "err")};
  }

  fs::path dir_;
};

TEST_F(WispJsonTool, RewritesAGoodFileCompactOrIndented) {
  std::string good = File("good.json", "{ \"a\" : 1, \"b\" : [ TRUE ],\n \"c\" : { } }\n");
  TRun compact = Run("'" + good + "'");
  EXPECT_EQ(compact.status, 0) << compact.err;
  EXPECT_EQ(compact.out, R"({"a":1,"b":[true],"c":{}})");
  EXPECT_EQ(compact.err, "");
  TRun indented = Run("--indent 2 '" + good + "'");
  EXPECT_EQ(indented.status, 0);
  EXPECT_EQ(indented.out,
            "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    true\r\n  ],\r\n  \"c\": {}\r\n}");
}

TEST_F(WispJsonTool, ABadFileGivesTheReasonAndWritesNothing) {
  std::string bad = File("bad.json", "{\n  \"a\": [1 2]\n}");
  TRun r = Run("'" + bad + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Unterminated array"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("byte offset 12"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 2, column 11"), std::string::npos) << r.err;

  TRun missing = Run("'" + (dir_ / "none.json").string() + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("none.json"), std::string::npos);
}

TEST_F(WispJsonTool, ReadsStandardInput) {
  TRun dash = Run("-", R"([1.50, "\u00e9", -0.0000001])");
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, R"([1.5,"\u00E9",-1E-7])");
  TRun none = Run("", "{} {}");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("Multiple root values not allowed"), std::string::npos);
}

TEST_F(WispJsonTool, CopiesEmptyMemberNames) {
  TRun r = Run("-", R"({"":0, "a":{"":[]}})");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({"":0,"a":{"":[]}})");
}

TEST_F(WispJsonTool, HelpAndUsageErrors) {
  TRun help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: wisp-json [--indent N] [FILE|-]"), std::string::npos);
  EXPECT_EQ(Run("--indent x").status, 2);
  EXPECT_EQ(Run("--bogus").status, 2);
}

}  // namespace
