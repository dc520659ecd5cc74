/*
 * Turns a summary into a plot made of text. The statistics are first reduced to a TPlotPicture, by
 * record order or by frequency class, which holds bounds, labels and bars or points in data units.
 * DrawPlotText then maps that picture onto a grid of character cells and joins title, grid, axis
 * and labels into one string. Bars are drawn in eighths of a cell and dots in halves, so the
 * picture is finer than the rows of the terminal. RunTerminalPlot needs the summary done before a
 * picture is built, and writes only once the text is complete.
 */
#include "apps/kestrel/TerminalPlot.h"

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/DataSource.h"
#include "apps/kestrel/Summary.h"
#include "apps/kestrel/Terminal.h"
#include <kestrel/components/KesText.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kes::app {

namespace {

constexpr int kMinColumns = 20;
constexpr int kMinLines = 8;

// A whole number above 0 from the environment, or 0.
int EnvironmentNumber(const char* Name) {
  const char* text = std::getenv(Name);
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // Text with a tail ("80x"), zero, negative numbers and values above 100000 count as not set. The
  // LONG_MAX that strtol gives on overflow falls to the upper limit as well.
  return *end == '\0' && v > 0 && v <= 100000 ? static_cast<int>(v) : 0;
}

// The cells of the plot area, each one character (a UTF-8 sequence).
class TGrid {
public:
  // Cells lie row by row, with row 0 at the top. Each is a string because a block character takes
  // three bytes in UTF-8. At checks no bounds, so callers clamp their columns and rows first.
  TGrid(int Columns, int Rows)
      : FColumns(Columns), FRows(Rows),
        FCells(static_cast<std::size_t>(Columns) * static_cast<std::size_t>(Rows), " ") {}
  std::string& At(int Column, int Row) {
    return FCells[static_cast<std::size_t>(Row) * static_cast<std::size_t>(FColumns) +
                  static_cast<std::size_t>(Column)];
  }
  int Columns() const noexcept { return FColumns; }
  int Rows() const noexcept { return FRows; }

private:
  int FColumns, FRows;
  std::vector<std::string> FCells;
};

// The characters of one style.
struct TGlyphs {
  const char* Vertical;
  const char* Corner;
  const char* Horizontal;
  const char* Full;
  const char* const* Eighths; // 1..7 eighths of a cell from its bottom
  const char* Upper; // a dot in the cell's upper half
  const char* Lower; // ... lower half
};

// Index 0 is a filler that keeps the index equal to the number of eighths; DrawBars reads only 1
// to 7.
const char* const kBlockEighths[] = {"", "▁", "▂", "▃", "▄", "▅", "▆", "▇"};
// Plain characters have no partial blocks, so less than half a cell shows as a dot and half or
// more as a full mark.
const char* const kAsciiEighths[] = {"", ".", ".", ".", "#", "#", "#", "#"};
const TGlyphs kBlocks{"│", "└", "─", "█", kBlockEighths, "▀", "▄"};
const TGlyphs kAscii{"|", "+", "-", "#", kAsciiEighths, "*", "*"};

// Where Value falls among Cells equal parts of [Low, High], 0..Cells-1.
int CellOf(double Value, double Low, double High, int Cells) {
  // A range without width, as when all values of an order plot are equal, puts everything in the
  // middle instead of dividing by 0. Otherwise, with 10 cells over [0, 50], 25 falls in cell 5,
  // and 50 gives 10, which is clamped to 9.
  if (!(High > Low)) return Cells / 2;
  const double at = (Value - Low) / (High - Low) * Cells;
  return std::clamp(static_cast<int>(std::floor(at)), 0, Cells - 1);
}

void DrawBars(TGrid& Grid, const TPlotPicture& P, const TGlyphs& G) {
  const int columns = Grid.Columns(), rows = Grid.Rows();
  // The column where X lies on the axis, 0..columns.
  auto border = [&](double X) {
    // The division relies on XHigh > XLow; ClassPicture refuses a picture without width before it
    // adds any bars.
    const double at = (X - P.XLow) / (P.XHigh - P.XLow) * columns;
    return std::clamp(static_cast<int>(std::floor(at)), 0, columns);
  };
  for (const TPlotBar& bar : P.Bars) {
    // Neighbouring bars share a border, so they meet without a hole. A bar narrower than a column
    // still gets one, and a bar at the right edge stays inside the grid.
    const int from = std::min(border(bar.From), columns - 1);
    const int to = std::max(border(bar.To), from + 1);
    const double share = P.YHigh > P.YLow ? (bar.Height - P.YLow) / (P.YHigh - P.YLow) : 0;
    // The height in eighths of a cell: with 20 rows a share of 0.33 gives 52.8, rounded to 53,
    // which is six full cells and a seventh filled to five eighths.
    long eighths = std::lround(std::clamp(share, 0.0, 1.0) * rows * 8);
    // A class that holds anything shows, however small its share.
    if (eighths == 0 && bar.Height > P.YLow) eighths = 1;
    // A gap after each bar wide enough to spare one keeps them apart.
    const int end = to - from >= 3 ? to - 1 : to;
    for (int c = from; c < end; ++c)
      for (int r = 0; r < rows; ++r) {
        const long below = static_cast<long>(rows - 1 - r) * 8; // eighths under this cell
        const long left = eighths - below;
        if (left >= 8)
          Grid.At(c, r) = G.Full;
        else if (left > 0)
          Grid.At(c, r) = G.Eighths[left];
      }
  }
}

// A dot on the grid of half cells: two a cell, counted from the bottom.
void Dot(TGrid& Grid, int Column, int HalfRow, const TGlyphs& G) {
  // Half rows count upwards and grid rows downwards: with 20 rows, half row 5 is the upper half of
  // grid row 17.
  const int row = Grid.Rows() - 1 - HalfRow / 2;
  std::string& cell = Grid.At(Column, row);
  const bool upper = HalfRow % 2 == 1;
  // Without this case a second dot in the same cell would be taken for the other half and turn "*"
  // into the full mark.
  if (std::strcmp(G.Upper, G.Lower) == 0) {
    cell = G.Upper; // one character for both halves
    return;
  }
  if (cell == (upper ? G.Lower : G.Upper) || cell == G.Full)
    cell = G.Full;
  else
    cell = upper ? G.Upper : G.Lower;
}

void DrawPoints(TGrid& Grid, const TPlotPicture& P, const TGlyphs& G) {
  const int columns = Grid.Columns(), halves = Grid.Rows() * 2;
  auto column = [&](double X) { return CellOf(X, P.XLow, P.XHigh, columns); };
  auto half = [&](double Y) { return CellOf(Y, P.YLow, P.YHigh, halves); };
  // -1 means that there is no last point yet; CellOf returns 0 or more.
  int lastC = -1, lastH = -1;
  for (const auto& [x, y] : P.Points) {
    const int c = column(x), h = half(y);
    if (P.Connected && lastC >= 0) {
      // Bresenham's line from the last point, its end included.
      int x0 = lastC, y0 = lastH;
      // dy is kept negative, so that err weighs both directions and one pass can step diagonally.
      // From (0,0) to (4,2) err starts at 4 - 2 = 2, and the dots are (0,0), (1,1), (2,1), (3,2)
      // and (4,2).
      const int dx = std::abs(c - x0), dy = -std::abs(h - y0);
      const int sx = x0 < c ? 1 : -1, sy = y0 < h ? 1 : -1;
      int err = dx + dy;
      for (;;) {
        Dot(Grid, x0, y0, G);
        if (x0 == c && y0 == h) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
          err += dy;
          x0 += sx;
        }
        if (e2 <= dx) {
          err += dx;
          y0 += sy;
        }
      }
    } else {
      Dot(Grid, c, h, G);
    }
    lastC = c;
    lastH = h;
  }
}

// Text cut to Cells characters (UTF-8 sequences), controls escaped.
std::string Fit(const std::string& Text, int Cells) {
  const std::string safe = EscapeControls(Text);
  std::string out;
  int used = 0;
  for (std::size_t i = 0; i < safe.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut never splits
    // one. Escaping came first, so an escape such as \x1b counts as the four cells it takes.
    const bool starts = (static_cast<unsigned char>(safe[i]) & 0xC0) != 0x80;
    if (starts && used++ == Cells) break;
    out += safe[i];
  }
  return out;
}

std::string Padded(const std::string& Text, std::size_t Width) {
  // The width is counted in bytes, which equals cells here because the axis labels are plain
  // digits, signs and letters. Longer text is returned whole.
  return std::string(Width > Text.size() ? Width - Text.size() : 0, ' ') + Text;
}

// A number as an axis shows it: six significant digits.
std::string Label(double Value) {
  // Negative zero compares equal to 0 too, so it shows as "0" and not as "-0". Large values turn
  // to exponents: 1234567 becomes 1.23457e+06.
  if (Value == 0) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", Value);
  return text;
}

template <class TStats> TPlotPicture OrderPicture(TStats& Stats, const TOptions& Options) {
  const int values = std::min(Stats.GetdsDataCount(), StoreCapacity);
  const int perSet = std::min<int>(values, Stats.RecordPlotCount());
  if (perSet < 1) throw Exception("nothing to plot by dataset order: RecordPlotCount is 0");
  // Rounds up, so that a short last set counts: 250 values at 100 a set make 3 sets, and set 3
  // runs from record 201 to 250.
  const int sets = (values + perSet - 1) / perSet;
  const int set = Options.Set.value_or(1);
  if (set > sets)
    throw Exception("there is no record set " + std::to_string(set) + ": the plot has " +
                    std::to_string(sets) + " sets of " + std::to_string(perSet) + " records");
  const int first = (set - 1) * perSet + 1;
  const int last = std::min(values, set * perSet);
  TPlotPicture p;
  p.Title = "Plot of " + Stats.StatFieldName() + " from " + DataName(Stats) +
      " by Dataset Order, records " + std::to_string(first) + " to " + std::to_string(last);
  p.XLow = first;
  // One past the last record, so that record i owns the share [i, i + 1) of the axis and even a
  // single record has a range with width. The label still names the last record.
  p.XHigh = last + 1;
  // The bounds are those of the whole summary, not of this set, so the sets share one scale.
  p.YLow = Stats.dsMinimum;
  p.YHigh = Stats.dsMaximum;
  for (int i = first; i <= last; ++i)
    p.Points.emplace_back(i, Stats.GetdsValue(static_cast<Word>(i)));
  p.XLowText = std::to_string(first);
  p.XHighText = std::to_string(last);
  p.YLowText = Label(p.YLow);
  p.YHighText = Label(p.YHigh);
  return p;
}

template <class TStats> TPlotPicture ClassPicture(TStats& Stats, const TOptions& Options) {
  // Comes first, because the class count, borders and counts read below depend on the entry
  // chosen.
  if (Options.Entry) Stats.SetClassDataFromCache(*Options.Entry);
  const Word classes = Stats.FreqClasses();
  if (classes < 1) throw Exception("nothing to plot: there are no frequency classes");
  TPlotPicture p;
  p.XLow = Stats.GetdsClassStart(1);
  p.XHigh = Stats.GetdsClassEnd(classes);
  // Written as a negation so that a NaN border is refused as well.
  if (!(p.XHigh > p.XLow))
    throw Exception("nothing to plot: all values are equal, so the classes have no width");
  const bool cumulative = Options.Kind == "cumulative";
  const std::string of = " for " + Stats.StatFieldName() + " from " + DataName(Stats);
  p.Title = (cumulative                      ? "Cumulative % Histogram"
                 : Options.Kind == "polygon" ? "Frequency Polygon"
                                             : "Histogram") +
      of + ", " + std::to_string(classes) + " classes";
  // The fullest class sets the top of the scale, so its bar fills the plot's height. YLow keeps
  // its default of 0.
  p.YHigh = cumulative ? 100.0 : static_cast<double>(Stats.GetdsModeClassWide());
  if (!cumulative && p.YHigh < 1) throw Exception("nothing to plot: the classes hold no counts");
  p.XLowText = Label(p.XLow);
  p.XHighText = Label(p.XHigh);
  p.YLowText = cumulative ? "0%" : "0";
  p.YHighText = cumulative ? "100%" : std::to_string(Stats.GetdsModeClassWide());
  if (Options.Kind == "polygon") {
    // From the axis through the class middles back to it, as the window
    // draws it.
    p.Connected = true;
    p.Points.emplace_back(p.XLow, 0);
    // Each border is halved before the sum, so the middle stays finite even where adding two huge
    // borders would overflow.
    for (Word k = 1; k <= classes; ++k)
      p.Points.emplace_back(Stats.GetdsClassStart(k) / 2 + Stats.GetdsClassEnd(k) / 2,
                            static_cast<double>(Stats.GetdsClassCountWide(k)));
    p.Points.emplace_back(p.XHigh, 0);
    return p;
  }
  for (Word k = 1; k <= classes; ++k)
    p.Bars.push_back({Stats.GetdsClassStart(k), Stats.GetdsClassEnd(k),
                      cumulative ? Stats.GetdsClassCumPercent(k)
                                 : static_cast<double>(Stats.GetdsClassCountWide(k))});
  return p;
}

} // namespace

TCellSize TerminalSize() {
  TCellSize size;
  winsize ws{};
  // Standard error still gives the size when standard output goes to a file or a pipe. COLUMNS and
  // LINES then override it separately, so setting one keeps the measured value of the other.
  for (int fd : {STDOUT_FILENO, STDERR_FILENO})
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      size.Columns = ws.ws_col;
      size.Lines = ws.ws_row;
      break;
    }
  if (const int columns = EnvironmentNumber("COLUMNS")) size.Columns = columns;
  if (const int lines = EnvironmentNumber("LINES")) size.Lines = lines;
  return size;
}

std::string DrawPlotText(const TPlotPicture& P, TCellSize Size, bool Ascii) {
  if (Size.Columns < kMinColumns || Size.Lines < kMinLines)
    throw Exception("the terminal is too small for a plot: " + std::to_string(Size.Columns) +
                    " columns and " + std::to_string(Size.Lines) + " lines; it needs " +
                    std::to_string(kMinColumns) + " and " + std::to_string(kMinLines));
  const TGlyphs& g = Ascii ? kAscii : kBlocks;
  // Both labels share the width of the longer one. For "0%" and "100%" in 80 by 24 cells that is
  // 4, which leaves 80 - 4 - 1 = 75 columns and 20 rows.
  const std::size_t labels = std::max(P.YLowText.size(), P.YHighText.size());
  const int columns = Size.Columns - static_cast<int>(labels) - 1;
  // The title, the x axis and its labels, and the prompt's line.
  const int rows = Size.Lines - 4;
  if (columns < 2) throw Exception("the terminal is too narrow for the labels of this plot");
  TGrid grid(columns, rows);
  DrawBars(grid, P, g);
  DrawPoints(grid, P, g);
  std::string out = Fit(P.Title, Size.Columns) + "\n";
  for (int r = 0; r < rows; ++r) {
    // Rows between the first and the last have an empty label, so Padded fills them with blanks
    // and the axis stays in one column.
    const std::string& label = r == 0 ? P.YHighText : r == rows - 1 ? P.YLowText : std::string();
    out += Padded(label, labels) + g.Vertical;
    int used = columns;
    while (used > 0 && grid.At(used - 1, r) == " ") --used; // no trailing blanks
    for (int c = 0; c < used; ++c) out += grid.At(c, r);
    out += "\n";
  }
  out += std::string(labels, ' ') + g.Corner;
  for (int c = 0; c < columns; ++c) out += g.Horizontal;
  out += "\n" + std::string(labels + 1, ' ') + P.XLowText;
  const std::size_t room = static_cast<std::size_t>(columns);
  // The high label ends at the right edge. It is left out when there is no room for it and a blank
  // after the low label.
  if (P.XLowText.size() + 1 + P.XHighText.size() <= room)
    out += Padded(P.XHighText, room - P.XLowText.size());
  return out + "\n";
}

// Summarises as plot does, then draws the chosen kind (record set --set of
// the order plot; class count --entry of the class plots).
int RunTerminalPlot(const TOptions& Options) {
  const TCellSize size = TerminalSize();
  // Declared before messages, whose handler points to it, so that it is destroyed after them.
  TProgressBar bar(EffectiveProgress(Options));
  TTerminalMessages messages(true, &bar);
  TDataSource source(Options);
  SummarizeExplained(source);
  bar.Finish();
  // The whole text is built before anything is written, so an Exception from the picture or the
  // drawing leaves no partial plot on standard output.
  const std::string text = source.Visit([&](auto& stats) {
    const TPlotPicture picture =
        Options.Kind == "order" ? OrderPicture(stats, Options) : ClassPicture(stats, Options);
    return DrawPlotText(picture, size, Options.Ascii);
  });
  std::cout << text;
  Flush();
  return 0;
}

} // namespace kes::app
