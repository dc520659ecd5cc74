// kestrel built without the windows: the commands of the statistics work as
// in the full build, and every command that needs a window says that this
// build has none and fails, whatever its options.

#include "tests/support/Run.h"
#include "tests/support/SqliteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kes::test {
namespace {

// Runs the kestrel program as a separate process on a small SQLite table and checks its exit
// status, standard output and standard error. The fixture writes the table anew for each test, and
// the tests pass its path on the command line. One test pins the figures of three statistics
// commands, the other the exact refusal of the window commands.
const char* const kKestrel = KES_KESTREL;

class NoWindowsTest : public testing::Test {
protected:
  void SetUp() override {
    TSqliteBuilder b(FDb);
    // The NULL amount leaves three values, 2, 4 and 9, so the count is 3 and the mean 15 / 3 = 5.
    b.Exec("CREATE TABLE t (id INTEGER, amount REAL, note TEXT);"
           "INSERT INTO t VALUES (1, 2, 'a'), (2, 4, 'b'), (3, NULL, 'c'), (4, 9, 'd');");
  }
  TTempDir FDir;
  // Must stay declared after FDir, since members initialise in declaration order and this path
  // comes from it.
  const std::string FDb = FDir.File("t.db");
};

TEST_F(NoWindowsTest, StatisticsCommandsRun) {
  const TRunResult summary =
      RunProgram(kKestrel, {"summary", "--db", FDb, "--table", "t", "--field", "amount"});
  EXPECT_EQ(summary.Status, 0) << summary.Err;
  EXPECT_NE(summary.Out.find("Record Count: 3\n"), std::string::npos) << summary.Out;
  EXPECT_NE(summary.Out.find("Mean: 5.000\n"), std::string::npos) << summary.Out;

  const TRunResult classes = RunProgram(kKestrel,
                                        {"classes", "--db", FDb, "--table", "t", "--field",
                                         "amount", "--format", "csv", "--classes", "2"});
  EXPECT_EQ(classes.Status, 0) << classes.Err;
  // Two of the three values in the lower class, one in the upper.
  EXPECT_THAT(
      classes.Out,
      testing::MatchesRegex("class,class_min,class_max,class_freq,percentage,"
                            "cumulative_percent\n"
                            "1,[-.0-9]+,[-.0-9]+,2,66\\.666666666666671,66\\.666666666666671\n"
                            "2,[-.0-9]+,[-.0-9]+,1,33\\.333333333333336,100\n"));

  // The text column note is left out, and amount comes before id although the table declares id
  // first.
  const TRunResult fields = RunProgram(kKestrel, {"fields", "--db", FDb, "--table", "t"});
  EXPECT_EQ(fields.Status, 0) << fields.Err;
  EXPECT_EQ(fields.Out, "amount\nid\n");
}

TEST_F(NoWindowsTest, WindowCommandsSayThereAreNone) {
  const struct Case {
    const char* Name;
    std::vector<std::string> Args;
  } cases[] = {
      {"plot", {"plot", "--kind", "histogram", "--db", "@DB", "--table", "t", "--field", "amount"}},
      {"window", {"window", "summary", "--png", "out.png"}},
      {"gui", {"gui"}},
      {"report", {"report"}},
      {"plot", {"plot", "--help"}},
  };
  // Each case is copied because the array is const and the path replaces @DB in the arguments.
  for (Case c : cases) {
    // The last argument tells the two plot cases apart: amount or --help.
    SCOPED_TRACE(c.Args.back());
    for (std::string& a : c.Args)
      if (a == "@DB") a = FDb;
    const TRunResult r = RunProgram(kKestrel, c.Args);
    // Even --help must fail here and print nothing to standard output.
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err,
              std::string("kestrel: this build has no windows: '") + c.Name +
                  "' needs them (build the package with Qt 6 Widgets)\n");
  }
}

} // namespace
} // namespace kes::test
