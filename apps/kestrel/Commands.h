#pragma once
// The subcommands. Each returns the exit status, writes its results to
// standard output and raises Exception for the one-line error of main.

#include "apps/kestrel/Options.h"

#include <string>

class QImage;

namespace kes::app {

// One row of main's command table: a subcommand, whether it opens the
// package's windows, and where it runs. kestrel links the statistics alone
// and hands a command that needs the windows over to kestrel-desktop, which
// has them (Run is null there); kestrel-desktop runs every command itself.
struct TCommandEntry {
  TCommand Command;
  bool NeedsWindows;
  int (*Run)(const TOptions& Options);
};

int RunSummary(const TOptions& Options);
int RunClasses(const TOptions& Options);
int RunFields(const TOptions& Options);
int RunPalette(const TOptions& Options);
// plot --terminal, in either program: it needs no windows.
int RunTerminalPlot(const TOptions& Options);
// In kestrel-desktop only.
int RunPlot(const TOptions& Options);
int RunWindow(const TOptions& Options);
int RunReport(const TOptions& Options);
int RunGui(const TOptions& Options);

// Image as a PNG file, written whole or not at all and never over the
// database being read (WriteOutputFile); "-" is standard output. Exception
// with the system's reason.
void WritePicture(const QImage& Image, const std::string& File, const std::string& Database);

// Runs kestrel-desktop, next to this program, with this program's own
// arguments in place of this process. Returns only by Exception.
[[noreturn]] void HandOffToDesktop();

} // namespace kes::app
