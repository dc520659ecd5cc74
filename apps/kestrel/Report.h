#pragma once
// report: everything the package's windows show of one field, in one file
// a reader can keep, print or mail: HTML with its pictures inline, or PDF.

#include <string>
#include <vector>

namespace kes::app {

// What a report holds, made once and written in either form.
struct TReport {
  // "Table: readings" or "Dataset Query: SELECT ...": the summary's heading.
  std::string Heading;
  // Name and value pairs that say which data were read.
  std::vector<std::pair<std::string, std::string>> Identification;
  // The summary window's lines under their labels ("Mean", ".600"); an
  // undefined figure reads "undefined".
  std::vector<std::pair<std::string, std::string>> Figures;
  // Which values the median is of.
  std::string MedianBasis;
  // Why some figures are undefined (the command line's warning), or "".
  std::string Warning;
  struct TClassTable {
    std::string Title; // "10 classes (default)"
    // Class, Class Min, Class Max, Class Freq, Percentage, Cumulative %.
    std::vector<std::vector<std::string>> Rows;
    // Why there is no table, when Rows is empty.
    std::string Missing;
  };
  std::vector<TClassTable> ClassTables;
  struct TPicture {
    std::string Title;
    std::string Png; // PNG bytes; empty when the plot could not be drawn
    int Width = 0, Height = 0;
    std::string Missing; // why there is no picture
  };
  std::vector<TPicture> Plots;
};

// The class table's column headings, as the class table window has them.
const std::vector<std::string>& ClassHeadings();

// The report as one self-contained HTML document: no outside reference,
// the pictures inline as PNG, readable with styles off and when printed.
std::string ReportHtml(const TReport& Report);
// The same contents as a PDF document (A4 pages), drawn with Qt's PDF writer.
std::string ReportPdf(const TReport& Report);

} // namespace kes::app
