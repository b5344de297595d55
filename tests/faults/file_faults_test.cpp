// Settings files that cannot be read or written: the log configuration
// (wisp.json) and the auto-persisted objects (CFG/*.json). A failed Load
// leaves the object as it was and says false; a failed Save says false and
// leaves the old file as it was, byte for byte, with nothing beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "client/liblogtest.Config.h"
#include "rtl/Files.h"
#include "xlib/xJson/lib/x.ao.h"

namespace faultstest {

class TAOSettings : public wisp::TAO {
  RTL_CLASS(TAOSettings, wisp::TAO)
 public:
  std::string Caption = "default";
  std::int32_t Level = 1;
};

}  // namespace faultstest

RTL_DESCRIBE(faultstest::TAOSettings, "faultstest") {
  c.Published()
      .Property("Caption", &faultstest::TAOSettings::Caption, &faultstest::TAOSettings::Caption)
      .Property("Level", &faultstest::TAOSettings::Level, &faultstest::TAOSettings::Level);
}

namespace wisp::test {
namespace {

namespace fs = std::filesystem;

bool IsRoot() { return geteuid() == 0; }

// One kind of settings object with its file.
class TSettings {
 public:
  virtual ~TSettings() = default;
  virtual bool Load() = 0;
  virtual bool Save() = 0;
  // Moves every value away from its default.
  virtual void Change() = 0;
  // The values that a Load or Save may touch, as one text.
  virtual std::string State() = 0;
};

class TLogSettings : public TSettings {
 public:
  explicit TLogSettings(const std::string& AFile) {
    FCfg.fn = AFile;
    FCfg.GetClass("TKept");
  }
  bool Load() override { return FCfg.Load(); }
  bool Save() override { return FCfg.Save(); }
  void Change() override {
    FCfg.SetKeepErrors(false);
    FCfg.SetMaxErrors(2);
    FCfg.GetClass("TChanged")->SetMaxMessages(7);
  }
  // Which entry objects the configuration holds matters: loggers point at
  // them.
  std::string State() override {
    auto entry = [](const tLogClassCFG* e) {
      return e->OwnerClass() + "@" + std::to_string(reinterpret_cast<uintptr_t>(e)) +
             (e->AutoCreated() ? "+auto" : "") + " max=" + std::to_string(e->MaxMessages());
    };
    std::string classes;
    for (tLogClassCFG* e : *FCfg.classes()) classes += entry(e) + ",";
    return "keep=" + std::to_string(FCfg.KeepErrors()) + " max=" +
           std::to_string(FCfg.MaxErrors()) + " kept=" + entry(FCfg.GetClass("TKept")) +
           " changed=" + entry(FCfg.GetClass("TChanged")) + " classes=" + classes;
  }

 private:
  tLogCFG FCfg;
};

class TAutoSettings : public TSettings {
 public:
  explicit TAutoSettings(const std::string& AFile)
      : FObject(rtl::Create<faultstest::TAOSettings>()) {
    FObject->Setfn(AFile);
  }
  bool Load() override { return FObject->Load(); }
  bool Save() override { return FObject->Save(); }
  void Change() override {
    FObject->Caption = "changed";
    FObject->Level = 9;
  }
  std::string State() override {
    return "caption=" + FObject->Caption + " level=" + std::to_string(FObject->Level);
  }

 private:
  std::unique_ptr<faultstest::TAOSettings> FObject;
};

struct TKind {
  const char* name;
  const char* file;
  std::function<std::unique_ptr<TSettings>(const std::string&)> make;
};

const std::vector<TKind>& Kinds() {
  static const std::vector<TKind> kinds{
      {"wisp.json", "wisp.json",
       [](const std::string& f) { return std::make_unique<TLogSettings>(f); }},
      {"CFG object", "TAOSettings.json",
       [](const std::string& f) { return std::make_unique<TAutoSettings>(f); }},
  };
  return kinds;
}

// A damage done to the folder or file before Load or Save.
struct TFault {
  const char* name;
  bool bindsRoot;  // permissions: root is not held back by them
  std::function<void(const fs::path& AFolder, const fs::path& AFile)> make;
};

class FileFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    FDir = fs::temp_directory_path() /
           ("wisp-faults-" + std::to_string(getpid()) + "-" + std::to_string(++n));
    fs::create_directories(FDir);
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(FDir, ec))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(FDir, ec);
  }
  // A fresh folder for one case.
  fs::path Folder(const std::string& AName) {
    const fs::path folder = FDir / AName;
    fs::create_directories(folder);
    return folder;
  }
  // A good file of this kind, written by a changed object.
  std::string GoodFile(const TKind& AKind, const fs::path& AFile) {
    auto writer = AKind.make(AFile.string());
    writer->Change();
    EXPECT_TRUE(writer->Save());
    return rtl::ReadAllText(AFile.string());
  }
  static std::vector<std::string> Listing(const fs::path& AFolder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(AFolder, ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path FDir;
};

TEST_F(FileFaultsTest, AFileThatCannotBeReadLeavesTheObjectAsItWas) {
  // Each damage returns what the file holds afterwards.
  struct TReadFault {
    const char* name;
    bool bindsRoot;
    std::function<std::string(const fs::path& AFile, const std::string& AGood)> make;
  };
  const std::vector<TReadFault> faults{
      {"unreadable file", true,
       [](const fs::path& AFile, const std::string& AGood) {
         fs::permissions(AFile, fs::perms::none);
         return AGood;
       }},
      {"a folder in its place", false,
       [](const fs::path& AFile, const std::string&) {
         fs::remove(AFile);
         fs::create_directory(AFile);
         return std::string();
       }},
      {"truncated JSON", false,
       [](const fs::path& AFile, const std::string& AGood) {
         const std::string cut = AGood.substr(0, AGood.size() * 2 / 3);
         rtl::WriteAllText(AFile.string(), cut);
         return cut;
       }},
      {"cut after the first member", false,
       [](const fs::path& AFile, const std::string& AGood) {
         const std::string cut = AGood.substr(0, AGood.find(',') + 1);
         rtl::WriteAllText(AFile.string(), cut);
         return cut;
       }},
  };
  for (const TKind& kind : Kinds()) {
    for (const TReadFault& fault : faults) {
      SCOPED_TRACE(std::string(kind.name) + ": " + fault.name);
      if (fault.bindsRoot && IsRoot()) continue;
      const fs::path folder = Folder(std::string(kind.name) + "-" + fault.name);
      const fs::path file = folder / kind.file;
      // One object with its defaults, one that read the file while it was
      // good (a host that loads again).
      auto fresh = kind.make(file.string());
      auto loaded = kind.make(file.string());
      const std::string good = GoodFile(kind, file);
      ASSERT_TRUE(loaded->Load());
      const std::string defaults = fresh->State(), values = loaded->State();
      const std::string damaged = fault.make(file, good);
      const bool isFolder = fs::is_directory(file);

      EXPECT_FALSE(fresh->Load());
      EXPECT_EQ(fresh->State(), defaults);
      EXPECT_FALSE(loaded->Load());
      EXPECT_EQ(loaded->State(), values);
      // The file is as the damage left it.
      EXPECT_EQ(fs::is_directory(file), isFolder);
      if (!isFolder) {
        fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(rtl::ReadAllText(file.string()), damaged);
      }
      EXPECT_EQ(Listing(folder), std::vector<std::string>{kind.file});
    }
  }
}

TEST_F(FileFaultsTest, AFileThatCannotBeWrittenKeepsTheOldOne) {
  const std::vector<TFault> faults{
      {"read-only folder", true,
       [](const fs::path& AFolder, const fs::path&) {
         fs::permissions(AFolder, fs::perms::owner_read | fs::perms::owner_exec);
       }},
      {"a folder in its place", false,
       [](const fs::path&, const fs::path& AFile) {
         fs::remove(AFile);
         fs::create_directory(AFile);
         rtl::WriteAllText((AFile / "inside").string(), "kept");
       }},
  };
  for (const TKind& kind : Kinds()) {
    for (const TFault& fault : faults) {
      SCOPED_TRACE(std::string(kind.name) + ": " + fault.name);
      if (fault.bindsRoot && IsRoot()) continue;
      const fs::path folder = Folder(std::string(kind.name) + "-" + fault.name);
      const fs::path file = folder / kind.file;
      const std::string old = GoodFile(kind, file);
      fault.make(folder, file);
      const std::vector<std::string> before = Listing(folder);

      auto settings = kind.make(file.string());
      EXPECT_FALSE(settings->Save());
      EXPECT_EQ(Listing(folder), before);  // nothing left beside it
      if (fs::is_directory(file)) {
        EXPECT_EQ(rtl::ReadAllText((file / "inside").string()), "kept");
      } else {
        EXPECT_EQ(rtl::ReadAllText(file.string()), old);
      }
    }
  }
}

TEST_F(FileFaultsTest, AFileBelowARegularFileIsNeitherReadNorWritten) {
  // Holds for root too: no permission lets a file hold a folder.
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const fs::path folder = Folder(kind.name);
    const fs::path blocker = folder / "CFG";
    rtl::WriteAllText(blocker.string(), "a file, not a folder");
    const fs::path file = blocker / kind.file;

    auto settings = kind.make(file.string());
    const std::string defaults = settings->State();
    EXPECT_FALSE(settings->Load());
    EXPECT_EQ(settings->State(), defaults);
    settings->Change();
    EXPECT_FALSE(settings->Save());
    EXPECT_EQ(rtl::ReadAllText(blocker.string()), "a file, not a folder");
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"CFG"});
  }
}

}  // namespace
}  // namespace wisp::test
