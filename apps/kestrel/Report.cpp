// report: the summary, the class tables of every class count the class
// table window offers and the four plots of one field, in one HTML or PDF
// file. The figures and pictures are those of the windows, made through the
// windows' own operations, so the report never says what a window would not.

#include "apps/kestrel/Report.h"

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Summary.h"
#include "apps/kestrel/Terminal.h"
#include <kestrel/components/KesFigures.h>
#include <kestrel/components/KesText.h>
#include <kestrel/platform/rtl/Format.h>
#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/Forms.h>
#include <kestrel/platform/ui/Graphics.h>
#include <kestrel/platform/ui/Menus.h>
#include <kestrel/plot/KesPlot.h>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <iostream>

namespace kes::app {

namespace {

// ---- Gathering -------------------------------------------------------------

// The class counts of the class table window's combo box, by cache entry.
constexpr int kEntries = 8;

// The general template is declared but not defined, so SourceLine works just for the two
// specialisations below. A data component of another type needs its own specialisation here and
// its own SourceKind overload.
template <class TStats> std::string SourceLine(TStats& Stats);
template <> std::string SourceLine(TKestrelTable& Stats) { return Stats.TableName(); }
// The SQL lines are joined with a newline between them and none at the end; a query without lines
// gives an empty string.
template <> std::string SourceLine(TKestrelQuery& Stats) {
  std::string sql;
  for (int i = 0; i < Stats.SQL().Count(); ++i) sql += (i ? "\n" : "") + Stats.SQL()[i];
  return sql;
}
const char* SourceKind(TKestrelTable&) { return "Table"; }
const char* SourceKind(TKestrelQuery&) { return "SQL"; }

// A comma goes in front of a digit when the digits left, itself included, are a multiple of three:
// in 1234567 that is at positions 1 and 4, giving 1,234,567. The test on i keeps 123 from starting
// with a comma, and the minus sign is put on last so that it does not count as a digit.
std::string Thousands(long long N) {
  std::string digits = std::to_string(N < 0 ? -N : N), text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return N < 0 ? "-" + text : text;
}

// An undefined median is dealt with first, so that a field without values is not said to have a
// median of "all 0 values". With MedianValues 5000 and Count 12000 the text is "The median is of
// the first 5,000 of the 12,000 values, in record order."
std::string MedianBasis(const TFigures& F) {
  if (!F.Median) return "The median is undefined.";
  if (F.MedianValues == F.Count) return "The median is of all " + Thousands(F.Count) + " values.";
  return "The median is of the first " + Thousands(F.MedianValues) + " of the " +
      Thousands(F.Count) + " values, in record order.";
}

template <class TStats>
TReport::TClassTable ClassTable(TStats& Stats, int Entry, const TFigures& F) {
  // Just the number of classes for the title comes from the component's cache; the rows come from
  // F. Entry indexes both, so the two must keep their tables in the same order.
  const TFreqClassDataWide data = Stats.GetdsCachedFreqDataWide(static_cast<Word>(Entry));
  TReport::TClassTable table;
  table.Title = std::to_string(data.NumClasses) + " classes" + (Entry == 0 ? " (default)" : "");
  // The reason is compared as exact text, as RunClasses does too. If the figure set words it
  // differently, the report falls back to the general sentence.
  if (F.ClassTables.empty()) {
    table.Missing = F.ClassTablesReason == "all values are equal"
        ? "The class table is undefined: all values are equal."
        : "The classes could not be counted.";
    return table;
  }
  // The class number is the count of rows already there plus one, so the first row is 1. The cells
  // must stay in the order of ClassHeadings, since both writers put them under those headings by
  // position alone.
  for (const TClassFigures& k : F.ClassTables.at(static_cast<std::size_t>(Entry)).Classes)
    table.Rows.push_back({IntToStr(static_cast<long long>(table.Rows.size()) + 1),
                          FormatFloat("000.000", k.Start), FormatFloat("000.000", k.End),
                          std::to_string(k.Count), FormatFloat("#000.00", k.Percent),
                          FormatFloat("000.000", k.CumPercent)});
  return table;
}

std::string PngBytes(const QImage& Image) { return EncodePng(Image); }

// The four plots, drawn in the plot window as a user would pick them.
void DrawPlots(TKestrelPlotForm& Form, std::vector<TReport::TPicture>& Plots) {
  TPopupHookScope popups([](TPopupMenu&) {}); // menus open nowhere
  struct TKind {
    const char* Title;
    TSpeedButton* Button;
    TMenuItem* Item;
  };
  const TKind kinds[] = {
      {"Values in record order (first set)", Form.sbtnInputOrder, Form.FirstSet1},
      {"Histogram", Form.sbtnHistogram, Form.PlotHistogram1},
      {"Frequency polygon", Form.sbtnFreqPolygon, Form.PlotHistogram1},
      {"Cumulative percent", Form.sbtnCumHistogram, Form.PlotHistogram1},
  };
  for (const TKind& kind : kinds) {
    // The button has to be clicked before the menu item: three of the four kinds share
    // PlotHistogram1, and just the button tells them apart.
    kind.Button->Click();
    kind.Item->Click();
    TReport::TPicture picture;
    picture.Title = kind.Title;
    // The drawing history is read right after the clicks, before the next kind changes it. When
    // nothing was drawn, the form's status bar holds the text to show instead.
    if (plot::glLastDrawn == TDrawHistory::None) {
      picture.Missing = "Nothing to plot: " + Form.StatusBar->Caption();
    } else {
      const QImage image = Form.PaintToImage();
      picture.Png = PngBytes(image);
      picture.Width = image.width();
      picture.Height = image.height();
    }
    // A picture is added even when its plot is missing, so the report keeps a title and a reason
    // for it.
    Plots.push_back(std::move(picture));
  }
}

template <class TStats>
TReport Gather(TStats& Stats, const TDataSource& Source, const TOptions& Options) {
  TReport report;
  TFigureOptions options;
  options.ExactMedian = Options.ExactMedian;
  // Figures that cannot be computed do not end the report here: they end up as "undefined" lines,
  // a warning and tables or plots with a reason in their place.
  const TFigures figures = FiguresOf(Stats, options);
  report.Heading = SummaryHeading(Stats);
  report.Identification = {
      {"Database", DisplayDatabaseName(Source.DatabasePath())},
      {SourceKind(Stats), SourceLine(Stats)},
      {"Field", figures.Field},
      {"Records read", Thousands(figures.Records)},
      {"Values", Thousands(figures.Count)},
      {"Nulls skipped", Thousands(figures.Records - figures.Count)},
  };
  // The scale is listed when it differs from 1 by at least 0.0001, the tolerance PrintClasses uses
  // as well: 1.00005 adds no row, 1.5 does.
  if (std::fabs(Stats.ScaleBy() - 1) >= 0.0001)
    report.Identification.emplace_back("Scaled by", FloatToStr(Stats.ScaleBy()));
  // Each line is cut at its first ": ", so "Mean: .600" becomes the pair "Mean" and ".600", and a
  // later ": " stays in the value. A line without that separator is left out.
  for (const std::string& line : SummaryLinesOf(figures)) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    report.Figures.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    // The median of every value beside the package's, when asked for.
    if (figures.ExactMedian && line.rfind("Median: ", 0) == 0)
      report.Figures.emplace_back("Median of All Values",
                                  figures.MedianAll ? FormatFloat("#.000", *figures.MedianAll)
                                                    : std::string(UndefinedText));
  }
  report.MedianBasis = MedianBasis(figures);
  report.Warning = figures.Warning();
  for (int entry = 0; entry < kEntries; ++entry)
    report.ClassTables.push_back(ClassTable(Stats, entry, figures));
  // Without a variance the plot window is not opened at all. The titles here repeat those in
  // DrawPlots and must be changed together with them.
  if (!figures.Variance) {
    for (const char* title : {"Values in record order (first set)", "Histogram",
                              "Frequency polygon", "Cumulative percent"})
      report.Plots.push_back({title, "", 0, 0, "The plots need the summary, which failed."});
    return report;
  }
  // The plot window reads the classes of the current table.
  Stats.SetClassDataFromCache(0);
  // The hook must be in place before SummaryChart is called, because it handles the modal form
  // that call shows: it draws the plots into report, which it holds by reference, and answers mrOk
  // so that no user is needed. A form of another type is just answered.
  TModalHookScope hook([&](TForm& Form) {
    if (auto* plotForm = dynamic_cast<TKestrelPlotForm*>(&Form)) DrawPlots(*plotForm, report.Plots);
    return mrOk;
  });
  Stats.SummaryChart();
  return report;
}

// ---- HTML ------------------------------------------------------------------

std::string Html(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  // One pass over the source text, so the ampersand of an entity just written is not escaped
  // again: "a<b & c" becomes "a&lt;b &amp; c". Quotes are replaced too because the result is also
  // used inside attribute values. Bytes of UTF-8 characters pass unchanged, as the document
  // declares that charset.
  for (const char c : Text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
  }
  return out;
}

// Plain, printable styles; the document reads the same without them.
const char* const kStyle =
    R"(body { font-family: sans-serif; margin: 2em auto; max-width: 52em; color: #111; }
h1 { font-size: 1.5em; color: #800000; }
h2 { font-size: 1.2em; border-bottom: 1px solid #999; margin-top: 2em; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
th, td { padding: 0.15em 0.8em; border: 1px solid #bbb; text-align: right; }
th[scope=row], caption { text-align: left; }
caption { font-weight: bold; padding: 0.3em 0; }
figure { margin: 1em 0; break-inside: avoid; page-break-inside: avoid; }
img { max-width: 100%; height: auto; border: 1px solid #ccc; }
.warning { color: #800000; }
@media print { body { margin: 0; max-width: none; } h2 { break-after: avoid; page-break-after: avoid; }
  table { break-inside: avoid; page-break-inside: avoid; } }
)";

void HtmlPairs(std::string& Out, const std::vector<std::pair<std::string, std::string>>& Pairs) {
  Out += "<table>\n";
  for (const auto& [name, value] : Pairs)
    Out += "<tr><th scope=\"row\">" + Html(name) + "</th><td>" + Html(value) + "</td></tr>\n";
  Out += "</table>\n";
}

} // namespace

const std::vector<std::string>& ClassHeadings() {
  // Built on the first call and kept for the rest of the program, so callers may hold the
  // reference. ReportPdf sets six column widths to match; a new heading needs a width there and a
  // cell in ClassTable.
  static const std::vector<std::string> headings = {"Class",      "Class Min",  "Class Max",
                                                    "Class Freq", "Percentage", "Cumulative %"};
  return headings;
}

// Text taken from R goes through Html before it is added; kStyle is added as it is, being a
// constant of this program. Numbers and base64 need no escaping.
std::string ReportHtml(const TReport& R) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<title>" +
      Html(R.Heading) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n";
  out += "<h1>" + Html(R.Heading) + "</h1>\n";
  out += "<h2>Data</h2>\n";
  HtmlPairs(out, R.Identification);
  out += "<h2>Summary</h2>\n";
  HtmlPairs(out, R.Figures);
  out += "<p>" + Html(R.MedianBasis) + "</p>\n";
  if (!R.Warning.empty()) out += "<p class=\"warning\">Undefined: " + Html(R.Warning) + "</p>\n";
  out += "<h2>Frequency classes</h2>\n";
  for (const TReport::TClassTable& t : R.ClassTables) {
    // Empty Rows is the sign of a missing table: title and reason share a paragraph, and no
    // headings are written.
    if (t.Rows.empty()) {
      out += "<p><strong>" + Html(t.Title) + ":</strong> " + Html(t.Missing) + "</p>\n";
      continue;
    }
    out += "<table>\n<caption>" + Html(t.Title) + "</caption>\n<tr>";
    for (const std::string& h : ClassHeadings()) out += "<th scope=\"col\">" + Html(h) + "</th>";
    out += "</tr>\n";
    for (const auto& row : t.Rows) {
      out += "<tr>";
      for (const std::string& cell : row) out += "<td>" + Html(cell) + "</td>";
      out += "</tr>\n";
    }
    out += "</table>\n";
  }
  out += "<h2>Plots</h2>\n";
  for (const TReport::TPicture& p : R.Plots) {
    out += "<figure>\n";
    if (p.Png.empty()) {
      out += "<p>" + Html(p.Missing) + "</p>\n";
    } else {
      // The size is passed along because PNG data contains zero bytes. Base64 makes four
      // characters of three bytes, so 3000 bytes of picture add 4000 characters to the document.
      const QByteArray base64 =
          QByteArray(p.Png.data(), static_cast<qsizetype>(p.Png.size())).toBase64();
      out += "<img alt=\"" + Html(p.Title) + "\" width=\"" + std::to_string(p.Width) +
          "\" height=\"" + std::to_string(p.Height) + "\" src=\"data:image/png;base64," +
          base64.toStdString() + "\">\n";
    }
    out += "<figcaption>" + Html(p.Title) + "</figcaption>\n</figure>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

// ---- PDF -------------------------------------------------------------------

namespace {

// Lays the report out top to bottom on A4 pages, starting a page where the
// next block does not fit. Units are the writer's (1/72 inch).
class TPdfPages {
public:
  // The painter starts on the writer here and the page size is read once, so page format,
  // resolution and margins must be set beforehand. The writer is not owned and must outlive this
  // object.
  explicit TPdfPages(QPdfWriter& Writer) : FWriter(Writer), FPainter(&Writer) {
    FWidth = Writer.width();
    FHeight = Writer.height();
  }
  QPainter& Painter() { return FPainter; }
  int Width() const { return FWidth; }

  // Room for Height more units, on a new page when this one is full.
  void Need(int Height) {
    // A block that ends exactly at the bottom still fits: with a page of 1480 units, 80 more at
    // 1400 stay, 100 more start a new page. At the top of a page nothing is moved, since a block
    // taller than a page would fit no better on the next. Callers must read FY after this call,
    // which may reset it.
    if (FY + Height <= FHeight || FY == 0) return;
    FWriter.newPage();
    FY = 0;
  }
  void Text(const std::string& Line, int PointSize, bool Bold = false, int Indent = 0) {
    const QFont font = Font(PointSize, Bold);
    FPainter.setFont(font);
    // The metrics are taken for the writer, not the screen, and measured with the same width and
    // wrapping as the drawing below, so the height reserved is the height used.
    const QFontMetrics metrics(font, &FWriter);
    const QRect box(Indent, 0, FWidth - Indent, FHeight);
    const QRect need = metrics.boundingRect(box, Qt::TextWordWrap, QString::fromStdString(Line));
    Need(need.height());
    FPainter.drawText(QRect(Indent, FY, FWidth - Indent, need.height()), Qt::TextWordWrap,
                      QString::fromStdString(Line));
    FY += need.height();
  }
  // No page is started here; a gap that runs past the bottom makes the next Need do it.
  void Gap(int Units) { FY += Units; }
  // A row of cells in columns of the given widths, right-aligned.
  void Row(const std::vector<std::string>& Cells, const std::vector<int>& Widths, bool Bold) {
    const QFont font = Font(8, Bold);
    FPainter.setFont(font);
    const int height = QFontMetrics(font, &FWriter).height();
    Need(height);
    int x = 0;
    // Stops at the shorter of the two lists. Cells are a single line and do not wrap, and as room
    // is asked for row by row, a long table may go on over a page break without its headings.
    for (std::size_t c = 0; c < Cells.size() && c < Widths.size(); ++c) {
      FPainter.drawText(QRect(x, FY, Widths[c], height), Qt::AlignRight | Qt::AlignVCenter,
                        QString::fromStdString(Cells[c]));
      x += Widths[c];
    }
    FY += height;
  }
  void Picture(const std::string& Png) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(Png.data()), static_cast<int>(Png.size()),
                       "PNG");
    // Unreadable data leaves the page as it is. The check also keeps the division by the image's
    // width below from dividing by zero.
    if (image.isNull()) return;
    // A pixel counts as 1/96 inch: at 144 units per inch, 800 by 600 pixels would be 1200 units
    // wide. On a page 986 wide it is held to 986, and the height follows as 600 * 986 / 800 = 739,
    // which keeps the proportions.
    const int width = std::min(FWidth, image.width() * FWriter.resolution() / 96);
    const int height = image.height() * width / image.width();
    Need(height);
    FPainter.drawImage(QRect(0, FY, width, height), image);
    FY += height;
  }

private:
  // Without shaping there are no ligatures, so a reader's
  // search (or pdftotext) finds "Coeff" spelled with two letters f.
  static QFont Font(int PointSize, bool Bold) {
    QFont font("DejaVu Sans");
    font.setPointSize(PointSize);
    font.setBold(Bold);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
  }

  QPdfWriter& FWriter;
  QPainter FPainter;
  int FWidth = 0, FHeight = 0;
  // Where the next block begins, measured from the top of the current page; 0 marks a page not yet
  // used.
  int FY = 0;
};

} // namespace

std::string ReportPdf(const TReport& R) {
  // Declared outside the block so that it outlives the writer. At the block's end the pages, the
  // writer and the buffer go in that order, which ends the painting and completes the PDF before
  // the bytes are returned.
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // One unit is now 1/144 inch. A4 less 18 mm on either side is 174 mm wide, about 986 units, so
    // line below comes to 24 and column to 140.
    writer.setResolution(144);
    writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    writer.setTitle(QString::fromStdString(R.Heading));
    writer.setCreator("kestrel");
    TPdfPages pages(writer);
    const int line = pages.Width() / 40;
    pages.Text(R.Heading, 16, true);
    pages.Gap(line);
    pages.Text("Data", 12, true);
    for (const auto& [name, value] : R.Identification) pages.Text(name + ": " + value, 9);
    pages.Gap(line);
    pages.Text("Summary", 12, true);
    for (const auto& [name, value] : R.Figures) pages.Text(name + ": " + value, 9);
    pages.Text(R.MedianBasis, 9);
    if (!R.Warning.empty()) pages.Text("Undefined: " + R.Warning, 9);
    pages.Gap(line);
    pages.Text("Frequency classes", 12, true);
    // Six columns of a seventh of the width each, so a table leaves the right-hand seventh of the
    // page free.
    const int column = pages.Width() / 7;
    const std::vector<int> widths(6, column);
    for (const TReport::TClassTable& t : R.ClassTables) {
      pages.Gap(line / 2);
      if (t.Rows.empty()) {
        pages.Text(t.Title + ": " + t.Missing, 9);
        continue;
      }
      pages.Text(t.Title, 10, true);
      pages.Row(ClassHeadings(), widths, true);
      for (const auto& row : t.Rows) pages.Row(row, widths, false);
    }
    for (const TReport::TPicture& p : R.Plots) {
      pages.Gap(line);
      pages.Text(p.Title, 12, true);
      if (p.Png.empty())
        pages.Text(p.Missing, 9);
      else
        pages.Picture(p.Png);
    }
  }
  return bytes.toStdString();
}

int RunReport(const TOptions& Options, TDataRun& Data) {
  const TDataSource& source = Data.Source;
  // Visit hands over the table or the query, and Gather is instantiated for either. After this the
  // report no longer needs the data: both writers work from the TReport alone, so the progress bar
  // can be finished.
  TReport report = source.Visit([&](auto& stats) { return Gather(stats, source, Options); });
  Data.Bar.Finish();
  if (!report.Warning.empty())
    std::cerr << "kestrel: warning: " << EscapeControls(report.Warning) << std::endl;
  // HTML wins if both names are set; without an HTML name the PDF one is used.
  const bool html = !Options.Html.empty();
  const std::string& file = html ? Options.Html : Options.Pdf;
  WriteOutputFile(file, html ? ReportHtml(report) : ReportPdf(report), "report",
                  {source.DatabasePath()});
  // With "-" the document itself went to standard output, and a file name printed after it would
  // become part of it.
  if (file != "-") {
    std::cout << EscapeControls(file) << "\n";
    Flush();
  }
  return 0;
}

} // namespace kes::app
