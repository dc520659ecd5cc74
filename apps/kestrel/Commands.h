#pragma once
// The subcommands. Each returns the exit status, writes its results to
// standard output and raises Exception for the one-line error of main.

#include "apps/kestrel/DataSource.h"
#include "apps/kestrel/Options.h"
#include "apps/kestrel/Terminal.h"

#include <cstddef>
#include <string>

class QImage;

namespace kes::app {

// One row of main's command table: a subcommand, whether it opens the
// package's windows, and what runs it. kestrel links the statistics alone
// and runs a command that needs the windows in the window module, which it
// loads for that command; kestrel-desktop has the windows linked.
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

// What a window command that reads data has open: the terminal's progress
// bar and messages and the dataset. Opened before the windows are there
// (kestrel loads them after), so that its component owns only the windows
// the command shows, each made at its first showing: a picture of the
// summary costs no hidden class table or plot window.
class TDataRun {
public:
  explicit TDataRun(const TOptions& Options);
  TProgressBar Bar;
  TTerminalMessages Messages;
  TDataSource Source;
};

// Whether the command reads data: every window command but gui and the
// main window.
bool ReadsData(const TOptions& Options);

// With the windows: in the window module and in kestrel-desktop. Data is
// the command's TDataRun when ReadsData, else null.
int RunPlot(const TOptions& Options, TDataRun& Data);
int RunWindow(const TOptions& Options, TDataRun* Data);
int RunReport(const TOptions& Options, TDataRun& Data);
int RunGui(const TOptions& Options);

// Image as a PNG file, written whole or not at all and never over the
// database being read (WriteOutputFile); "-" is standard output. Exception
// with the system's reason.
void WritePicture(const QImage& Image, const std::string& File, const std::string& Database);

// The commands that open windows (plot, window, report, gui), by
// Options.Command: what the window module runs.
int RunWindowCommand(const TOptions& Options, TDataRun* Data);
// The same with its data opened first: what kestrel-desktop runs.
int RunWithWindows(const TOptions& Options);

// What the window module gives kestrel, through its entry point, the C
// function KestrelWindowModule (kWindowModuleEntry). The module is built
// with kestrel from the same sources; Version and the two sizes tell a
// module of another build, whose types may differ, before anything is
// passed to it.
struct TWindowModule {
  const char* Version;
  std::size_t OptionsSize;
  std::size_t DataRunSize;
  int (*Run)(const TOptions& Options, TDataRun* Data);
};

inline constexpr const char* kWindowModuleEntry = "KestrelWindowModule";

// In kestrel: loads the window module, found relative to the program itself,
// and runs the command there, in this process. Exception naming the module's
// file and the loader's reason when it is missing or cannot be loaded.
int RunInWindowModule(const TOptions& Options);

} // namespace kes::app
