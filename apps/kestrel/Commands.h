#pragma once
// The subcommands. Each returns the exit status, writes its results to
// standard output and raises Exception for the one-line error of main.

#include "apps/kestrel/Options.h"

namespace kes::app {

int RunSummary(const TOptions& Options);
int RunClasses(const TOptions& Options);
int RunPlot(const TOptions& Options);
int RunWindow(const TOptions& Options);
int RunFields(const TOptions& Options);
int RunPalette(const TOptions& Options);
int RunGui(const TOptions& Options);

} // namespace kes::app
