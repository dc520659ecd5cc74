// The commands that open windows, in the command-line program: they run in
// kestrel-desktop, next to it, which has the package's windows. kestrel
// itself loads no windowing system, so a summary starts as fast as a small
// C program.

#include "apps/kestrel/Commands.h"

#include "platform/rtl/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace kes::app {

namespace {

[[noreturn]] void Handoff() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string desktop =
      ((ec ? std::filesystem::current_path() : exe.parent_path()) / "kestrel-desktop").string();
  char** argv = CommandLineArguments();
  execv(desktop.c_str(), argv);
  throw Exception("cannot start " + desktop + ": " + std::strerror(errno));
}

} // namespace

int RunPlot(const TOptions&) { Handoff(); }
int RunWindow(const TOptions&) { Handoff(); }
int RunFields(const TOptions&) { Handoff(); }
int RunPalette(const TOptions&) { Handoff(); }
int RunGui(const TOptions&) { Handoff(); }

} // namespace kes::app
