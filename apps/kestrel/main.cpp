// kestrel: every operation of the statistics package on any SQLite file,
// from a terminal (summary, classes, plots and windows as PNG pictures, the
// design-time lists) and on a desktop (gui).
//
//   kestrel                                  summary of the bundled sample
//   kestrel summary --db FILE --table NAME --field NAME [--format json]
//   kestrel COMMAND --help
//   kestrel --version
//
// Exit status: 0 done, 1 an error (one line on standard error, "kestrel: "
// and the package's message), 2 a command line that cannot be run.

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Options.h"
#include "apps/kestrel/Terminal.h"
#include <kestrel/platform/rtl/SysUtils.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using kes::app::TCommand;
using kes::app::TCommandEntry;

// kestrel-desktop has the windows linked; kestrel loads them for the
// command that needs them; a build without Qt has none.
#if defined(KES_DESKTOP)
constexpr auto kWindowed = &kes::app::RunWithWindows;
#elif defined(KES_NO_WINDOWS)
constexpr int (*kWindowed)(const kes::app::TOptions&) = nullptr;
#else
constexpr auto kWindowed = &kes::app::RunInWindowModule;
#endif

constexpr TCommandEntry kCommands[] = {
    {TCommand::Summary, false, &kes::app::RunSummary},
    {TCommand::Classes, false, &kes::app::RunClasses},
    {TCommand::Fields, false, &kes::app::RunFields},
    {TCommand::Palette, false, &kes::app::RunPalette},
    {TCommand::Plot, true, kWindowed},
    {TCommand::Window, true, kWindowed},
    {TCommand::Report, true, kWindowed},
    {TCommand::Gui, true, kWindowed},
};

#if defined(KES_NO_WINDOWS)
// Built without Qt: there are no windows to load.
std::string NoWindowsText(const std::string& Command) {
  return "this build has no windows: '" + Command +
      "' needs them (build the package with Qt 6 Widgets)";
}
#endif

#if !defined(KES_NO_WINDOWS)
// A command that drew windows offscreen has written all it writes when it
// returns: its pictures and files whole and synced, its data closed. What
// exit would still do is tear down Qt, fonts and plugins that nobody will
// see again, which costs a tenth of the picture; so the process ends here,
// once standard output took what was written (Flush raises otherwise) and
// the leak checker of a sanitizer build has had its look. gui ends as usual:
// its windows were on a desktop, whose session and clipboard it answers to.
bool DrewOffscreen(const kes::app::TOptions& Options) {
  return Options.Command == TCommand::Plot || Options.Command == TCommand::Window ||
      Options.Command == TCommand::Report;
}

[[noreturn]] void EndAfterDrawing(int Status) {
  kes::app::Flush();
  std::cerr.flush();
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  std::_Exit(Status);
}
#endif

int Run(const kes::app::TOptions& Options) {
  // A plot drawn as text needs no windows, so kestrel draws it itself.
  if (Options.Command == TCommand::Plot && Options.Terminal)
    return kes::app::RunTerminalPlot(Options);
  for (const TCommandEntry& entry : kCommands) {
    if (entry.Command != Options.Command) continue;
#if defined(KES_NO_WINDOWS)
    if (!entry.Run) throw kes::Exception(NoWindowsText(kes::app::CommandName(entry.Command)));
#endif
    return entry.Run(Options);
  }
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  using namespace kes::app;
  SetCommandLineArguments(argv);
#if defined(KES_NO_WINDOWS)
  // Every command that shows windows says so first, whatever its options
  // (which its parser might reject for other reasons).
  if (argc > 1) {
    for (const char* windowed : {"plot", "window", "gui", "report"}) {
      if (std::string(argv[1]) != windowed) continue;
      std::cerr << "kestrel: " << NoWindowsText(windowed) << std::endl;
      return 1;
    }
  }
#endif
  TOptions options;
  try {
    options = ParseCommandLine(argc, argv);
  } catch (const TUsageError& e) {
    std::cerr << "kestrel: " << EscapeControls(e.Text) << "\n\n" << e.Usage;
    return 2;
  }
  try {
    if (options.Help) {
      std::cout << HelpText(options);
      Flush();
      return 0;
    }
    // Only gui shows windows on a display; every other command renders
    // them offscreen, so a display that is named but absent cannot stop it.
    if (options.Command != TCommand::Gui) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int status = Run(options);
#if !defined(KES_NO_WINDOWS)
    if (DrewOffscreen(options)) EndAfterDrawing(status);
#endif
    return status;
  } catch (const kes::Exception& e) {
    std::cerr << "kestrel: " << EscapeControls(e.Message()) << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "kestrel: " << EscapeControls(e.what()) << std::endl;
    return 1;
  }
}
