// kestrel report as a reader meets its files: the HTML self-contained and
// complete, shown by a real browser; the PDF's text holding every label.
// The figures expected are those `kestrel summary` and `kestrel classes`
// print for the same data, so the report can only agree with the windows'
// own texts.

#include "tests/support/Run.h"
#include "tests/support/SqliteFixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kes::test {
namespace {

const std::string kKestrel = KES_KESTREL;

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct TReportFixture {
  TTempDir Dir;
  std::string Db = Dir.File("shop.db");
  TReportFixture() {
    TSqliteBuilder b(Db);
    b.Exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, amount REAL);"
           "CREATE TABLE constant (v REAL); INSERT INTO constant VALUES (7), (7), (7);");
    b.Insert("sales", 2, 1500, [](std::size_t row, TSqlRow& r) {
      r[0] = static_cast<double>(row);
      r[1] = row % 17 == 0 ? TSqlValue() : TSqlValue(static_cast<double>((row * 7919) % 1000) / 8);
    });
  }
  std::vector<std::string> Data(const std::string& Table, const std::string& Field) const {
    return {"--db", Db, "--table", Table, "--field", Field, "--progress", "never"};
  }
};

std::vector<std::string> With(std::vector<std::string> Args, std::vector<std::string> More) {
  Args.insert(Args.end(), More.begin(), More.end());
  return Args;
}

// The summary window's lines as `kestrel summary` prints them, label and value.
std::vector<std::pair<std::string, std::string>> SummaryFigures(const TReportFixture& F) {
  const TRunResult r = RunProgram(kKestrel, With({"summary"}, F.Data("sales", "amount")));
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<std::pair<std::string, std::string>> figures;
  for (const std::string& line : Lines(r.Out)) {
    if (line.rfind("Records read:", 0) == 0) continue;
    const auto colon = line.find(": ");
    if (colon != std::string::npos)
      figures.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  EXPECT_EQ(figures.size(), 15u) << r.Out;
  return figures;
}

// The pictures written inline, decoded. (A plain search: a regular
// expression over pictures of this size overflows the stack of a
// sanitizer build.)
std::vector<QImage> InlinePictures(const std::string& Html) {
  std::vector<QImage> images;
  const std::string prefix = "src=\"data:image/png;base64,";
  for (auto at = Html.find(prefix); at != std::string::npos; at = Html.find(prefix, at)) {
    at += prefix.size();
    const auto end = Html.find('"', at);
    const QByteArray bytes =
        QByteArray::fromBase64(QByteArray::fromStdString(Html.substr(at, end - at)));
    images.push_back(QImage::fromData(bytes, "PNG"));
  }
  return images;
}

// More than a few colours: not a blank page or picture.
bool ShowsSomething(const QImage& Image) {
  std::map<QRgb, int> colours;
  for (int y = 0; y < Image.height(); y += 3)
    for (int x = 0; x < Image.width(); x += 3) ++colours[Image.pixel(x, y)];
  return colours.size() > 4;
}

// The HTML holds every figure under its label, the class table of every
// class count the class window offers, four decodable plots, the median's
// basis, and nothing from outside the file.
TEST(Report, HtmlIsSelfContainedAndHoldsEverything) {
  TReportFixture f;
  const std::string html = f.Dir.File("report.html");
  const TRunResult r =
      RunProgram(kKestrel, With({"report", "--html", html}, f.Data("sales", "amount")));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, html + "\n");
  const std::string text = ReadFile(html);

  for (const auto& [label, value] : SummaryFigures(f))
    EXPECT_NE(text.find("<th scope=\"row\">" + label + "</th><td>" + value + "</td>"),
              std::string::npos)
        << label << ": " << value;
  int values = 0;
  for (int row = 0; row < 1500; ++row) values += row % 17 != 0;
  EXPECT_NE(text.find("The median is of all " + std::to_string(values / 1000) + "," +
                      std::to_string(values % 1000) + " values."),
            std::string::npos);
  EXPECT_NE(text.find("<td>" + f.Db + "</td>"), std::string::npos) << "the data's identification";

  // No reference outside the file: no scheme but data:, no style sheet or
  // script from elsewhere.
  for (const char* outside : {"http:", "https:", "file:", "ftp:", "<link", "<script", "@import",
                              "url(", "src=\"/", "href="})
    EXPECT_EQ(text.find(outside), std::string::npos) << outside;
  const std::vector<QImage> pictures = InlinePictures(text);
  ASSERT_EQ(pictures.size(), 4u);
  for (const QImage& p : pictures) {
    EXPECT_FALSE(p.isNull());
    EXPECT_TRUE(ShowsSomething(p));
  }

  // Each class count the class window offers, with the counts `kestrel
  // classes` gives for it.
  for (const char* caption : {"10 classes (default)", "5 classes", "10 classes", "15 classes",
                              "20 classes", "25 classes", "35 classes", "50 classes"})
    EXPECT_NE(text.find("<caption>" + std::string(caption) + "</caption>"), std::string::npos)
        << caption;
  const TRunResult classes = RunProgram(
      kKestrel, With({"classes", "--entry", "15", "--format", "csv"}, f.Data("sales", "amount")));
  ASSERT_EQ(classes.Status, 0) << classes.Err;
  const std::string fifteen = text.substr(text.find("<caption>15 classes</caption>"));
  std::vector<std::string> rows = Lines(classes.Out);
  ASSERT_EQ(rows.size(), 16u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> cells;
    std::stringstream row(rows[i]);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    EXPECT_NE(fifteen.find("<tr><td>" + cells[0] + "</td>"), std::string::npos) << rows[i];
    EXPECT_NE(fifteen.find("</td><td>" + cells[3] + "</td><td>"), std::string::npos) << rows[i];
  }
}

// A real browser shows the page: Debian's Chromium, headless, with the
// flags a closed network needs; its screenshot is not blank.
TEST(Report, HtmlOpensInAHeadlessBrowser) {
  TReportFixture f;
  const std::string html = f.Dir.File("report.html");
  ASSERT_EQ(
      RunProgram(kKestrel, With({"report", "--html", html}, f.Data("sales", "amount"))).Status, 0);
  const std::string shot = f.Dir.File("shot.png");
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + f.Dir.File("profile"),
                                   "--window-size=1000,1400",
                                   "--screenshot=" + shot,
                                   "file://" + html};
  // Chromium's sandbox refuses to run as root; a user's run keeps it.
  if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
  const TRunResult r = RunProgram("/usr/bin/env", With({"chromium"}, args));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const QImage page(QString::fromStdString(shot));
  ASSERT_FALSE(page.isNull()) << r.Err;
  EXPECT_TRUE(ShowsSomething(page));
}

// The PDF's text holds every label of the summary, the field's name and
// the class tables' headings.
TEST(Report, PdfTextHoldsEveryLabelAndTheField) {
  TReportFixture f;
  const std::string pdf = f.Dir.File("report.pdf");
  const TRunResult r =
      RunProgram(kKestrel, With({"report", "--pdf", pdf}, f.Data("sales", "amount")));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadFile(pdf).rfind("%PDF-", 0), 0u);
  const TRunResult text = RunProgram("/usr/bin/pdftotext", {pdf, "-"});
  ASSERT_EQ(text.Status, 0) << text.Err;
  for (const auto& [label, value] : SummaryFigures(f)) {
    EXPECT_NE(text.Out.find(label), std::string::npos) << label;
    EXPECT_NE(text.Out.find(value), std::string::npos) << label << ": " << value;
  }
  for (const char* heading : {"Class Min", "Class Freq", "Cumulative %", "Histogram", "amount"})
    EXPECT_NE(text.Out.find(heading), std::string::npos) << heading;
}

// What a report cannot show it says, and the file still comes: a constant
// field has no class table. Standard output takes the file as "-".
TEST(Report, ConstantFieldSaysTheClassesAreUndefined) {
  TReportFixture f;
  const TRunResult r =
      RunProgram(kKestrel, With({"report", "--html", "-"}, f.Data("constant", "v")));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(r.Out.find("The class table is undefined: all values are equal."), std::string::npos);
  EXPECT_NE(r.Err.find("kestrel: warning: field 'v': "), std::string::npos) << r.Err;
}

// With --exact-median the report shows the median of every value, as
// summary prints it, beside the package's median; without, it does not.
TEST(Report, ExactMedianShowsTheMedianOfAllValues) {
  TReportFixture f;
  const TRunResult summary =
      RunProgram(kKestrel, With({"summary", "--exact-median"}, f.Data("sales", "amount")));
  ASSERT_EQ(summary.Status, 0) << summary.Err;
  std::string value;
  for (const std::string& line : Lines(summary.Out))
    if (line.rfind("Median of All Values: ", 0) == 0) value = line.substr(22);
  ASSERT_FALSE(value.empty()) << summary.Out;
  const std::string row =
      "<tr><th scope=\"row\">Median of All Values</th><td>" + value + "</td></tr>";
  const TRunResult with = RunProgram(
      kKestrel, With({"report", "--exact-median", "--html", "-"}, f.Data("sales", "amount")));
  ASSERT_EQ(with.Status, 0) << with.Err;
  EXPECT_NE(with.Out.find(row), std::string::npos);
  EXPECT_LT(with.Out.find("<th scope=\"row\">Median</th>"), with.Out.find(row));
  const TRunResult without =
      RunProgram(kKestrel, With({"report", "--html", "-"}, f.Data("sales", "amount")));
  ASSERT_EQ(without.Status, 0) << without.Err;
  EXPECT_EQ(without.Out.find("Median of All Values"), std::string::npos);
}

} // namespace
} // namespace kes::test
