// The hand-off of the commands that open windows: kestrel itself loads no
// windowing system, so a summary starts as fast as a small C program, and
// kestrel-desktop, next to it, runs the rest with the package's windows.

#include "apps/kestrel/Commands.h"

#include <kestrel/platform/rtl/SysUtils.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace kes::app {

void HandOffToDesktop() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string desktop =
      ((ec ? std::filesystem::current_path() : exe.parent_path()) / "kestrel-desktop").string();
  char** argv = CommandLineArguments();
  execv(desktop.c_str(), argv);
  throw Exception("cannot start " + desktop + ": " + std::strerror(errno));
}

} // namespace kes::app
