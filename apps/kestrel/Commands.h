#pragma once
// The subcommands. Each returns the exit status, writes its results to
// standard output and raises Exception for the one-line error of main.

#include "apps/kestrel/Options.h"

#include <string>

class QImage;

namespace kes::app {

int RunSummary(const TOptions& Options);
int RunClasses(const TOptions& Options);
int RunPlot(const TOptions& Options);
int RunWindow(const TOptions& Options);
int RunFields(const TOptions& Options);
int RunPalette(const TOptions& Options);
int RunGui(const TOptions& Options);

// Image as a PNG file, written whole or not at all and never over the
// database being read (WriteWholeFile); "-" is standard output. Exception
// with the system's reason.
void WritePicture(const QImage& Image, const std::string& File, const std::string& Database);

} // namespace kes::app
