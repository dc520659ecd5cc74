// A display that is named but absent: every command but gui renders its
// windows offscreen and succeeds; gui says so in one line and exits 1.

#include "tests/support/Run.h"
#include "tests/support/SqliteFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kes::test {
namespace {

// An X display number with no server behind it on this machine, far above
// those that the virtual servers of tests running meanwhile take (they
// take the lowest free one), so that none can start on it during the test.
std::string AbsentDisplay() {
  for (int n = 4999; n > 4000; --n)
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
  return ":4999";
}

TEST(AbsentDisplay, PicturesRenderOffscreenAndGuiSaysWhy) {
  TTempDir dir;
  const std::string absent = AbsentDisplay();
  struct TCase {
    const char* Name;
    std::vector<std::string> Env; // what the user's environment names
    std::vector<std::string> Args;
    int Status;
    std::string Err;
    bool Picture;
  };
  const std::vector<TCase> cases = {
      {"plot/X", {"DISPLAY=" + absent}, {"plot", "--png"}, 0, "", true},
      {"window/X", {"DISPLAY=" + absent}, {"window", "summary", "--png"}, 0, "", true},
      {"plot/Wayland",
       {"WAYLAND_DISPLAY=kes-absent-0"},
       {"plot", "--kind", "histogram", "--png"},
       0,
       "",
       true},
      {"window/both",
       {"DISPLAY=" + absent, "WAYLAND_DISPLAY=kes-absent-0"},
       {"window", "plot", "--png"},
       0,
       "",
       true},
      // The user's own choice of an X platform does not open a display for a picture either.
      {"plot/xcb chosen",
       {"DISPLAY=" + absent, "QT_QPA_PLATFORM=xcb"},
       {"plot", "--png"},
       0,
       "",
       true},
      {"summary/X", {"DISPLAY=" + absent}, {"summary", "--progress", "always"}, 0, "", false},
      {"gui/X",
       {"DISPLAY=" + absent},
       {"gui"},
       1,
       "kestrel: gui cannot reach the display (DISPLAY=" + absent + ")\n",
       false},
      {"gui/Wayland",
       {"WAYLAND_DISPLAY=kes-absent-0"},
       {"gui"},
       1,
       "kestrel: gui cannot reach the display (WAYLAND_DISPLAY=kes-absent-0)\n",
       false},
      {"gui screenshot/X",
       {"DISPLAY=" + absent},
       {"gui", "--screenshot"},
       1,
       "kestrel: gui --screenshot cannot reach the display (DISPLAY=" + absent + ")\n",
       false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string png = dir.File("p" + std::to_string(n++) + ".png");
    std::vector<std::string> args = {"-u", "DISPLAY",        "-u", "WAYLAND_DISPLAY",
                                     "-u", "QT_QPA_PLATFORM"};
    args.insert(args.end(), c.Env.begin(), c.Env.end());
    args.push_back(KES_KESTREL);
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    if (c.Picture || c.Args.back() == "--screenshot") args.push_back(png);
    const TRunResult r = RunProgram("/usr/bin/env", args);
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    EXPECT_EQ(r.Err, c.Err);
    if (c.Picture) {
      EXPECT_EQ(r.Out, png + "\n");
      EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0u, 100u);
    } else {
      EXPECT_FALSE(std::filesystem::exists(png));
    }
  }
}

} // namespace
} // namespace kes::test
