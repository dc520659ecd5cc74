// Hosts built as users build them (tests/host/embedding/QtHost.cpp, linked with
// -Wl,--as-needed), started from a terminal: a question reaches whoever can
// answer it, the windows are there, nothing waits for a display that is not
// there, and a pass on a worker thread never waits for the GUI thread.

#include "tests/host/embedding/Pty.h"
#include "tests/support/SqliteFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kes::test {
namespace {

const std::string kHost = KES_QT_HOST;
const std::string kQuestion = "Large dataset. Show progress\n during loading or calculating.";
const std::string kNoDisplay =
    "error: No display can show the window (no DISPLAY or WAYLAND_DISPLAY that answers, or a "
    "platform nobody sees); pictures of the windows can be saved without one\n";

class HostTest : public ::testing::Test {
protected:
  // 1,500 records: above the size that asks whether to show progress.
  void SetUp() override {
    std::vector<std::optional<double>> values;
    for (int i = 1; i <= 1500; ++i) values.push_back(i);
    FDatabase = MakeValuesDatabase(FDir, "large.db", "data", "amount REAL", values);
  }

  // The host on a terminal of its own; its output with the terminal's CR LF
  // as LF. A host that is still running at the deadline fails the test.
  std::string Run(const std::vector<std::string>& Args, const std::vector<std::string>& Env,
                  bool UnderX = false) {
    std::vector<std::string> args = Args;
    std::string program = kHost;
    if (UnderX) {
      // A virtual X server of its own for this run; the host picks the
      // platform itself.
      args.insert(args.begin(),
                  {"-a", "-e", "/dev/stdout", "/usr/bin/env", "-u", "QT_QPA_PLATFORM", kHost});
      program = "/usr/bin/xvfb-run";
    }
    const TPtyRun r = RunOnPty(program, args, Env);
    std::string out = r.Output;
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    EXPECT_TRUE(r.Exited) << "still running at the deadline; it wrote:\n" << out;
    EXPECT_EQ(r.Status, 0) << out;
    return out;
  }

  TTempDir FDir;
  std::string FDatabase;
};

bool Has(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// On a display the question is a box of the host's application; on a
// platform nobody sees it gets its default answer (No) and its text goes
// to standard error. Neither asks on the terminal the host was started from.
TEST_F(HostTest, LargeDatasetQuestionGoesWhereSomeoneCanAnswerIt) {
  const std::string shown = Run({"question", FDatabase}, {}, true);
  EXPECT_TRUE(Has(shown, "box: " + kQuestion + "\n")) << shown;
  EXPECT_FALSE(Has(shown, "[y/n]")) << shown;
  EXPECT_TRUE(Has(shown, "count 1500\n")) << shown;

  const std::string unseen = Run({"question", FDatabase}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_TRUE(Has(unseen, "Confirm: " + kQuestion + "\n")) << unseen;
  EXPECT_FALSE(Has(unseen, "box:")) << unseen;
  EXPECT_FALSE(Has(unseen, "[y/n]")) << unseen;
  EXPECT_TRUE(Has(unseen, "count 1500\n")) << unseen;
}

// A host that takes no symbol of the window library still has its windows.
TEST_F(HostTest, ComponentsOwnTheirWindowsUnderAsNeeded) {
  const std::string out = Run({"windows"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_TRUE(Has(out, "class table window yes\nplot window yes\n")) << out;
}

// Without a display that anyone sees, each display call raises at once
// with what can be done instead; the host goes on.
TEST_F(HostTest, DisplayCallsWithoutADisplayRaiseInsteadOfWaiting) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Env;
  } cases[] = {
      {"NoDisplayAtAll", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
      {"DeadDisplay", {"DISPLAY=:97", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
      {"OffscreenPlatform", {"QT_QPA_PLATFORM=offscreen"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string out = Run({"display", FDatabase}, c.Env);
    EXPECT_EQ(out, kNoDisplay + kNoDisplay + kNoDisplay);
  }
}

// A pass on a worker thread while the GUI thread waits for it in join():
// the question gets its default answer there, no cursor changes, no dialog
// is made, and the progress hook follows the pass on the worker.
TEST_F(HostTest, PassOnAWorkerThreadNeverWaitsForTheGuiThread) {
  for (bool underX : {false, true}) {
    SCOPED_TRACE(underX ? "display" : "offscreen");
    const std::string out = Run({"worker", FDatabase},
                                underX ? std::vector<std::string>{}
                                       : std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"},
                                underX);
    EXPECT_TRUE(Has(out, "Confirm: " + kQuestion + "\n")) << out;
    EXPECT_TRUE(Has(out,
                    "mean 750.5\nreports some\nreports on the GUI thread 0\n"
                    "cursor changes 0\n"))
        << out;
  }
}

} // namespace
} // namespace kes::test
