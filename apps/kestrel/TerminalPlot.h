#pragma once
// plot in the terminal: the four plots of the plot window drawn with text,
// Unicode block characters or plain ones, fitted to the terminal. Needs no
// window library, so kestrel runs it itself.

#include "apps/kestrel/Options.h"

#include <string>
#include <vector>

namespace kes::app {

// A terminal's size in character cells.
struct TCellSize {
  int Columns = 80;
  int Lines = 24;
};

// The size a plot fits: COLUMNS and LINES where each is a whole number
// above 0, else the terminal's own size (of standard output, else of
// standard error), else 80 columns and 24 lines.
TCellSize TerminalSize();

// What one plot shows, in the units of the data. Bars stand on YLow;
// Points are dots (Connected: joined in order, as a polygon).
struct TPlotBar {
  double From = 0, To = 0; // on the x axis, [From, To)
  double Height = 0;
};
struct TPlotPicture {
  std::string Title;
  double XLow = 0, XHigh = 1, YLow = 0, YHigh = 1;
  // The axes' labels: the bounds and, up the y axis, the highest count.
  std::string XLowText, XHighText, YLowText, YHighText;
  std::vector<TPlotBar> Bars;
  std::vector<std::pair<double, double>> Points;
  bool Connected = false;
};

// Picture drawn in Size: a title line, the plot with the y axis's labels
// on its left, the x axis and its labels, in Size.Lines - 1 lines (the
// prompt keeps the last) of at most Size.Columns cells each. Ascii uses
// only "#*|+-." and blanks. Exception when Size cannot hold a plot (fewer
// than 20 columns or 8 lines).
std::string DrawPlotText(const TPlotPicture& Picture, TCellSize Size, bool Ascii);

} // namespace kes::app
