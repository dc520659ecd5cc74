// kestrel runs the window commands in its own process, from the window
// module that lies where the program expects it: next to it in this build
// tree. A copy of the program in a folder of its own meets every way the
// module can be missing or wrong, and each is an error naming the file.

#include "tests/support/Run.h"
#include "tests/support/SqliteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kes::test {
namespace {

namespace fs = std::filesystem;

class WindowModule : public testing::Test {
protected:
  void SetUp() override {
    TSqliteBuilder b(FDb);
    b.Exec("CREATE TABLE t (amount REAL); INSERT INTO t VALUES (2), (4), (9);");
    fs::copy_file(KES_KESTREL, FKestrel);
  }

  // Runs the copy of kestrel in the folder Dir (its own when empty).
  TRunResult Run(const std::vector<std::string>& Args, const std::string& Dir = {}) const {
    std::vector<std::string> all = {"-C", Dir.empty() ? FProgramDir.Path() : Dir, FKestrel};
    all.insert(all.end(), Args.begin(), Args.end());
    return RunProgram("/usr/bin/env", all);
  }
  TRunResult Picture() const {
    return Run(
        {"window", "summary", "--db", FDb, "--table", "t", "--field", "amount", "--png", FPng});
  }

  TTempDir FProgramDir, FDataDir;
  const std::string FKestrel = FProgramDir.File("kestrel");
  const std::string FModule = FProgramDir.File("kestrel-windows.so");
  const std::string FDb = FDataDir.File("t.db");
  const std::string FPng = FDataDir.File("t.png");
};

// The module next to the program is the one it runs; without kestrel-desktop
// beside it, so nothing else is started.
TEST_F(WindowModule, FoundNextToTheProgram) {
  fs::copy_file(KES_WINDOW_MODULE_FILE, FModule);
  const TRunResult r = Picture();
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, FPng + "\n");
  EXPECT_GT(fs::file_size(FPng), 1000u);
}

// Missing, not a shared object, one without the entry point, or one of
// another version: the error names the file and why, and writes nothing.
// The statistics commands, which need no module, still run.
TEST_F(WindowModule, MissingOrWrongIsAnErrorNamingTheFile) {
  const struct Case {
    const char* Name;
    const char* Source; // what is put where the module goes; null: nothing
    std::string Error; // a pattern for standard error
  } cases[] = {
      {"missing", nullptr,
       "kestrel: cannot load the window commands /.*/kestrel-windows\\.so: cannot open shared "
       "object file: No such file or directory\n"},
      {"text", "text",
       "kestrel: cannot load the window commands " + FModule + ": invalid ELF header\n"},
      {"no entry point", KES_ENTRYLESS_MODULE_FILE,
       "kestrel: cannot load the window commands " + FModule +
           ": undefined symbol: KestrelWindowModule\n"},
      {"another version", KES_STALE_MODULE_FILE,
       "kestrel: cannot load the window commands " + FModule +
           ": it belongs to kestrel 0\\.9\\.0, not to kestrel " KES_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(FModule);
    if (c.Source && std::string(c.Source) == "text")
      std::ofstream(FModule) << std::string(200, 'x');
    else if (c.Source)
      fs::copy_file(c.Source, FModule);
    const TRunResult r = Picture();
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_THAT(r.Err, testing::MatchesRegex(c.Error));
    EXPECT_FALSE(fs::exists(FPng));
    const TRunResult summary =
        Run({"summary", "--db", FDb, "--table", "t", "--field", "amount", "--format", "json"});
    EXPECT_EQ(summary.Status, 0) << summary.Err;
  }
}

// A module in the current folder is not the program's: never loaded.
TEST_F(WindowModule, NeverFromTheCurrentFolder) {
  fs::copy_file(KES_WINDOW_MODULE_FILE, FDataDir.File("kestrel-windows.so"));
  const TRunResult r =
      Run({"window", "summary", "--db", FDb, "--table", "t", "--field", "amount", "--png", FPng},
          FDataDir.Path());
  EXPECT_EQ(r.Status, 1);
  EXPECT_THAT(r.Err, testing::HasSubstr("cannot open shared object file"));
  EXPECT_THAT(r.Err, testing::Not(testing::HasSubstr(FDataDir.Path())));
  EXPECT_FALSE(fs::exists(FPng));
}

} // namespace
} // namespace kes::test
