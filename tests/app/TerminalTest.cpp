// Text from the data as the terminal gets it: controls escaped, the rest
// left as it is.

#include "apps/kestrel/Terminal.h"
#include "apps/kestrel/TerminalPlot.h"
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

namespace kes::test {
namespace {

TEST(EscapeControls, ControlsNeverReachTheTerminal) {
  struct Case {
    const char* Name;
    std::string In;
    std::string Out;
  } cases[] = {
      {"plain", "sales 2024", "sales 2024"},
      {"escape sequence", "odd\x1b[31mname", "odd\\x1b[31mname"},
      {"bell, tab, newline, carriage return", "a\x07\t\n\rb", "a\\x07\\x09\\x0a\\x0db"},
      {"delete", "x\x7fy", "x\\x7fy"},
      {"UTF-8 text stays", "Z\xc3\xbcrich \xe2\x82\xac", "Z\xc3\xbcrich \xe2\x82\xac"},
      // U+009B is a one-character CSI for some terminals.
      {"C1 control",
       "a\xc2\x9b"
       "31mb",
       "a\\u009b31mb"},
      {"byte that is not UTF-8",
       "a\x9b"
       "b\xff",
       "a\\x9bb\\xff"},
      {"truncated sequence", "a\xe2\x82", "a\\xe2\\x82"},
      {"overlong encoding", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(app::EscapeControls(c.In), c.Out);
  }
}

// A plot as text: the title, the y axis labelled with the highest count and
// 0, bars in whole and partial cells with a gap between them, dots in half
// cells, the x axis with its bounds; in Lines - 1 lines, none wider than
// the terminal.
TEST(TerminalPlot, DrawnInTheCellsOfTheTerminal) {
  app::TPlotPicture bars;
  bars.Title = "Histogram for amount from a table whose name is far too long to fit";
  bars.XLow = 0;
  bars.XHigh = 2;
  bars.YHigh = 4;
  bars.XLowText = "0";
  bars.XHighText = "2";
  bars.YLowText = "0";
  bars.YHighText = "4";
  bars.Bars = {{0, 1, 4}, {1, 2, 1.5}};
  app::TPlotPicture dots = bars;
  dots.Title = "Order";
  dots.Bars.clear();
  dots.XLow = 1;
  dots.XHigh = 3;
  dots.YHigh = 1;
  dots.YHighText = "1";
  dots.Points = {{1, 0}, {2, 1}};
  app::TPlotPicture line = dots;
  line.Connected = true;
  line.Points = {{1, 0}, {2.9, 0.3}};
  struct Case {
    const char* Name;
    const app::TPlotPicture& Picture;
    bool Ascii;
    std::string Text;
  } cases[] = {
      {"Bars", bars, false,
       "Histogram for amount\n"
       "4│████████\n"
       " │████████\n"
       " │████████ ▄▄▄▄▄▄▄▄\n"
       "0│████████ ████████\n"
       " └──────────────────\n"
       "  0                2\n"},
      {"BarsInPlainCharacters", bars, true,
       "Histogram for amount\n"
       "4|########\n"
       " |########\n"
       " |######## ########\n"
       "0|######## ########\n"
       " +------------------\n"
       "  0                2\n"},
      {"DotsInHalfCells", dots, false,
       "Order\n"
       "1│         ▀\n"
       " │\n"
       " │\n"
       "0│▄\n"
       " └──────────────────\n"
       "  0                2\n"},
      {"ALine", line, true,
       "Order\n"
       "1|\n"
       " |\n"
       " |             *****\n"
       "0|*************\n"
       " +------------------\n"
       "  0                2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string text = app::DrawPlotText(c.Picture, {20, 8}, c.Ascii);
    EXPECT_EQ(text, c.Text) << text;
  }
  // The smallest terminal that holds a plot, and one smaller.
  for (const app::TCellSize small : {app::TCellSize{19, 24}, app::TCellSize{80, 7}}) {
    SCOPED_TRACE(small.Columns);
    try {
      app::DrawPlotText(bars, small, false);
      ADD_FAILURE() << "drawn";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                "the terminal is too small for a plot: " + std::to_string(small.Columns) +
                    " columns and " + std::to_string(small.Lines) + " lines; it needs 20 and 8");
    }
  }
}

} // namespace
} // namespace kes::test
