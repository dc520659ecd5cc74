// kestrel: every operation of the statistics package on any SQLite file,
// from a terminal (summary, classes, plots and windows as PNG pictures, the
// design-time lists) and on a desktop (gui).
//
//   kestrel                                  summary of the bundled sample
//   kestrel summary --db FILE --table NAME --field NAME [--format json]
//   kestrel COMMAND --help
//
// Exit status: 0 done, 1 an error (one line on standard error, "kestrel: "
// and the package's message), 2 a command line that cannot be run.

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Options.h"
#include "apps/kestrel/Terminal.h"
#include "platform/rtl/SysUtils.h"

#include <cstdlib>
#include <iostream>

// The window library suppresses fontconfig's one-time loss of a few bytes in
// sanitizer builds; the command line loads that library only when a dialog
// must be shown, after the leak checker has looked for its suppressions, so
// it says the same here. On a real display (gui) Qt also talks to the
// session bus, whose library keeps a buffer to the end.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
// Standard error is the program's own: no table of the suppressions used.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

int Run(const kes::app::TOptions& Options) {
  using kes::app::TCommand;
  switch (Options.Command) {
  case TCommand::Summary: return kes::app::RunSummary(Options);
  case TCommand::Classes: return kes::app::RunClasses(Options);
  case TCommand::Plot: return kes::app::RunPlot(Options);
  case TCommand::Window: return kes::app::RunWindow(Options);
  case TCommand::Fields: return kes::app::RunFields(Options);
  case TCommand::Palette: return kes::app::RunPalette(Options);
  case TCommand::Gui: return kes::app::RunGui(Options);
  }
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  using namespace kes::app;
  SetCommandLineArguments(argv);
  TOptions options;
  try {
    options = ParseCommandLine(argc, argv);
  } catch (const TUsageError& e) {
    std::cerr << "kestrel: " << EscapeControls(e.Text) << "\n\n" << ProgramUsage();
    return 2;
  }
  try {
    if (options.Help) {
      std::cout << (argc > 1 && std::string(argv[1]) == CommandName(options.Command)
                        ? UsageText(options.Command)
                        : ProgramUsage());
      Flush();
      return 0;
    }
    // Only gui shows windows on a display; every other command renders
    // them offscreen, so a display that is named but absent cannot stop it.
    if (options.Command != TCommand::Gui) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return Run(options);
  } catch (const kes::Exception& e) {
    std::cerr << "kestrel: " << EscapeControls(e.Message()) << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "kestrel: " << EscapeControls(e.what()) << std::endl;
    return 1;
  }
}
