// The kestrel program as a user runs it: a table of command lines with the
// exit status, standard output and standard error each must give, on the
// bundled sample and on a fixture database; then the machine-readable forms
// against the text, the pictures, and the database file left untouched.

#include "tests/app/Run.h"
#include "tests/support/SqliteFixture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <unistd.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kes::test {
namespace {

const std::string kKestrel = KES_KESTREL;

// The fixture database, made once for the whole run.
const std::string& Fixture() {
  static TTempDir dir;
  static const std::string path = [] {
    const std::string p = dir.File("fixture.db");
    TSqliteBuilder b(p);
    b.Exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, region TEXT, amount REAL, qty INTEGER);"
           "INSERT INTO sales VALUES (1, 'N', 2, 1), (2, 'E', 4, 2), (3, 'S', NULL, 3),"
           " (4, 'W', 9, 4), (5, 'N', 5, 5), (6, 'E', 10, 6);"
           "CREATE TABLE prices (label TEXT, price REAL);"
           "INSERT INTO prices VALUES ('a', 1.5), ('b', 2.5), ('c', 4);"
           "CREATE TABLE constant (v REAL); INSERT INTO constant VALUES (7), (7), (7);"
           "CREATE TABLE single (v REAL); INSERT INTO single VALUES (3), (NULL);"
           "CREATE TABLE words (label TEXT); INSERT INTO words VALUES ('x');"
           "CREATE TABLE bad (amount REAL); INSERT INTO bad VALUES (1), ('abc');"
           "CREATE TABLE hostile (amount REAL); INSERT INTO hostile VALUES (1), ('\x1b]0;owned\x07');"
           "CREATE TABLE \"odd\x1b[31mname\" (amount REAL); INSERT INTO \"odd\x1b[31mname\" VALUES (1), (2), (4);"
           "CREATE TABLE big (v REAL);");
    b.Insert("big", 1, 70000, [](std::size_t row, TSqlRow& r) { r[0] = static_cast<double>(row % 10); });
    b.Exec("CREATE TABLE many (v REAL);");
    b.Insert("many", 1, 12000, [](std::size_t row, TSqlRow& r) { r[0] = static_cast<double>(row % 1000); });
    return p;
  }();
  return path;
}

// "@DB" in an argument stands for the fixture's path.
std::vector<std::string> Expand(const std::vector<std::string>& Args) {
  std::vector<std::string> out;
  for (std::string a : Args) {
    const auto at = a.find("@DB");
    if (at != std::string::npos) a.replace(at, 3, Fixture());
    out.push_back(a);
  }
  return out;
}

struct TCase {
  const char* Name;
  std::vector<std::string> Args;
  int Status;
  const char* Out;  // ECMAScript pattern searched in standard output; "" for empty
  const char* Err;  // the same for standard error
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      // The bundled sample, as the README's first command shows it.
      {"DefaultRun", {}, 0,
       "^Dataset Query: SELECT \\* FROM readings\nField Analyzed: amount\nRecord Count: 3959\n"
       "Mean: 49\\.982\nMinimum: 9\\.530\nMaximum: 86\\.870\nMode: [0-9.]+\nMedian: 50\\.040\n"
       "Total: 197878\\.370\nCoeff of Variation: 19\\.953\nRange: 77\\.340\nVariance: 99\\.463\n"
       "Standard Deviation: 9\\.973\nSkewness: \\.001 \\(-\\)\nKurtosis: 2\\.895\n"
       "Records read: 4000, values: 3959, nulls skipped: 41\n$",
       ""},
      {"SummaryOfATable", {"summary", "--db", "@DB", "--table", "sales", "--field", "amount"}, 0,
       "^Table: sales\nField Analyzed: amount\nRecord Count: 5\nMean: 6\\.000\nMinimum: 2\\.000\n"
       "Maximum: 10\\.000\n(.|\n)*Total: 30\\.000\n(.|\n)*Range: 8\\.000\nVariance: 11\\.500\n"
       "(.|\n)*Records read: 6, values: 5, nulls skipped: 1\n$",
       ""},
      {"SummaryOfAQuery", {"--db", "@DB", "--sql", "SELECT qty FROM sales WHERE qty > 2"}, 0,
       "^Dataset Query: SELECT qty FROM sales WHERE qty > 2\nField Analyzed: qty\nRecord Count: 4\n"
       "Mean: 4\\.500\n",
       ""},
      {"ScaleAndClasses", {"--db", "@DB", "--table", "sales", "--field", "amount", "--scale", "10"}, 0,
       "\nMean: \\.600\n", ""},
      // The median reads the first 10,000 values: the text says so on
      // standard error, as the package warns; CSV and JSON carry the number.
      {"MedianOfTheFirst10000", {"--db", "@DB", "--table", "many", "--progress", "never"}, 0,
       "\nRecord Count: 12000\n",
       "^kestrel: warning: Median is calculated based on only the first 10000 records\\.\n$"},
      {"MedianValuesInJson", {"--db", "@DB", "--table", "many", "--format", "json"}, 0,
       "\n  \"median_values\": 10000,\n", ""},
      {"OnlyNumericFieldIsTheDefault", {"--db", "@DB", "--table", "prices"}, 0,
       "\nField Analyzed: price\nRecord Count: 3\n", ""},
      {"ClassTable", {"classes", "--db", "@DB", "--table", "sales", "--field", "amount", "--classes", "4"}, 0,
       "^sales: amount\nClass   Class Min   Class Max  Class Freq  Percentage  Cumulative %\n"
       "    1     000\\.750     003\\.250           1      020\\.00       020\\.000\n"
       "(.*\n){2}    4     008\\.250     010\\.750           2      040\\.00       100\\.000\n$",
       ""},
      {"ClassTableFromTheCache", {"classes", "--db", "@DB", "--table", "sales", "--field", "amount", "--entry", "5"}, 0,
       "\n    5 [^\n]*\n$", ""},
      {"ClassTableScaled", {"classes", "--db", "@DB", "--table", "sales", "--field", "amount", "--scale", "1000"}, 0,
       "^sales: amount \\(Scaled by 1000\\)\n", ""},
      {"Fields", {"fields", "--db", "@DB", "--table", "sales"}, 0, "^amount\nid\nqty\n$", ""},
      {"Palette", {"palette"}, 0,
       "^Page: Tarn Statistics\n  TKestrelTable\n    StatFieldName \\(string\\): TVarFieldProperty\n"
       "  TKestrelQuery\n    StatFieldName \\(string\\): TVarFieldProperty\n$",
       ""},
      {"ProgramHelp", {"--help"}, 0, "^usage: kestrel \\[COMMAND\\]", ""},
      {"SummaryHelp", {"summary", "--help"}, 0, "^usage: kestrel \\[summary\\]", ""},
      {"ClassesHelp", {"classes", "--help"}, 0, "^usage: kestrel classes", ""},
      {"PlotHelp", {"plot", "--help"}, 0, "^usage: kestrel plot", ""},
      {"WindowHelp", {"window", "--help"}, 0, "^usage: kestrel window", ""},
      {"FieldsHelp", {"fields", "--help"}, 0, "^usage: kestrel fields", ""},
      {"PaletteHelp", {"palette", "--help"}, 0, "^usage: kestrel palette", ""},
      {"GuiHelp", {"gui", "--help"}, 0, "^usage: kestrel gui", ""},
      // No terminal: no question, no progress, whatever the mode.
      {"NoTerminalNoQuestion", {"--db", "@DB", "--table", "big", "--progress", "prompt", "--classes", "0"}, 1,
       "", "^kestrel: there are no frequency classes to count into \\(--classes 0\\)\n$"},
      {"NoTerminalNoProgress", {"--db", "@DB", "--table", "sales", "--field", "amount", "--progress", "always"}, 0,
       "Record Count: 5", ""},
      // Errors: one line, the package's message, status 1.
      {"MissingFile", {"--db", "/nonexistent/x.db", "--table", "t"}, 1, "",
       "^kestrel: Cannot open database '/nonexistent/x\\.db': no such file or folder\n$"},
      {"MissingTable", {"--db", "@DB", "--table", "nope"}, 1, "",
       "^kestrel: Table 'nope' not found in database '.*fixture\\.db'\n$"},
      {"MissingField", {"--db", "@DB", "--table", "sales", "--field", "nope"}, 1, "",
       "^kestrel: Field 'nope' not found\n$"},
      {"SeveralNumericFields", {"--db", "@DB", "--table", "sales"}, 1, "",
       "^kestrel: choose the field with --field; the numeric fields are id, amount, qty\n$"},
      {"NoNumericField", {"--db", "@DB", "--table", "words"}, 1, "",
       "^kestrel: the data has no numeric field to analyse\n$"},
      {"SeveralTables", {"--db", "@DB"}, 1, "",
       "^kestrel: choose a table with --table or a query with --sql; the tables are bad, big, "},
      {"SqlError", {"--db", "@DB", "--sql", "SELECT missing FROM sales", "--field", "x"}, 1, "",
       "^kestrel: SQL error: no such column: missing\n$"},
      {"NotANumber", {"--db", "@DB", "--table", "bad"}, 1, "",
       "^kestrel: 'abc' is not a valid floating point value \\(field 'amount'\\)\n$"},
      {"TooManyValuesInClasses", {"--db", "@DB", "--table", "big", "--progress", "never"}, 1, "",
       // (after the package's warning that the median reads 10,000 values)
       "\nkestrel: more than 65,535 values fall into the frequency classes\n$"},
      {"AllValuesEqual", {"--db", "@DB", "--table", "constant"}, 1, "",
       "^kestrel: all values are equal, so the skewness and kurtosis are undefined\n$"},
      {"OneValue", {"--db", "@DB", "--table", "single"}, 1, "",
       "^kestrel: the field has fewer than two values\n$"},
      {"WindowOfAConstantField", {"window", "summary", "--db", "@DB", "--table", "constant", "--png", "/nonexistent/c.png"}, 1, "",
       "^kestrel: all values are equal, so the skewness and kurtosis are undefined\n$"},
      {"ScaleByZero", {"--scale", "0"}, 1, "", "^kestrel: Cannot Scale by 0\\.\n$"},
      // Text from the data never reaches the terminal raw.
      {"ControlCharactersInATableName", {"--db", "@DB", "--table", "odd\x1b[31mname"}, 0,
       "^Table: odd\\\\x1b\\[31mname\nField Analyzed: amount\n", ""},
      {"ControlCharactersInJson", {"--db", "@DB", "--table", "odd\x1b[31mname", "--format", "json"}, 0,
       "\n  \"table\": \"odd\\\\\\\\x1b\\[31mname\",\n", ""},
      {"ControlCharactersInAValue", {"--db", "@DB", "--table", "hostile"}, 1, "",
       "^kestrel: '\\\\x1b\\]0;owned\\\\x07' is not a valid floating point value \\(field 'amount'\\)\n$"},
      // Usage errors: the usage, status 2.
      {"UnknownCommand", {"frobnicate"}, 2, "", "^kestrel: unknown command 'frobnicate'\n\nusage: "},
      {"UnknownOption", {"summary", "--colour"}, 2, "", "^kestrel: unknown option '--colour' for summary\n\nusage: "},
      {"BadNumber", {"--classes", "many"}, 2, "", "needs a whole number from 0 to 65535, not 'many'"},
      {"TableAndSql", {"--db", "@DB", "--table", "sales", "--sql", "SELECT 1"}, 2, "", "give --table or --sql, not both"},
      {"WindowWithoutPicture", {"window", "summary"}, 2, "", "window needs --png FILE"},
      {"GuiWithoutADisplay", {"gui"}, 1, "", "^kestrel: gui needs a display \\(DISPLAY or WAYLAND_DISPLAY\\)\n$"},
      {"GuiOnAMissingFile", {"gui", "--db", "/nonexistent/x.db"}, 1, "",
       "^kestrel: Cannot open database '/nonexistent/x\\.db': no such file or folder\n$"},
      {"MainWindowPicture", {"window", "main", "--png", "/nonexistent/m.png"}, 1, "",
       "^kestrel: Cannot write picture '/nonexistent/m\\.png'\n$"},
      {"MissingValue", {"--db"}, 2, "", "--db needs a value"},
      {"SetOfAClassPlot", {"plot", "--kind", "histogram", "--set", "2", "--png", "x.png"}, 2, "",
       "--set belongs to --kind order"},
      {"NoSuchRecordSet", {"plot", "--kind", "order", "--set", "9", "--png", "/nonexistent/x.png"}, 1, "",
       "^kestrel: there is no record set 9: the plot has 8 sets of 500 records\n$"},
      {"PictureCannotBeWritten", {"window", "summary", "--png", "/nonexistent/x.png"}, 1, "",
       "^kestrel: Cannot write picture '/nonexistent/x\\.png'\n$"},
  };
  return cases;
}

class CommandLine : public ::testing::TestWithParam<TCase> {};

TEST_P(CommandLine, Runs) {
  const TCase& c = GetParam();
  const TRunResult r = RunProgram(kKestrel, Expand(c.Args));
  EXPECT_EQ(r.Status, c.Status) << r.Err;
  auto matches = [](const std::string& Text, const char* Pattern) {
    if (*Pattern == '\0') return Text.empty();
    return std::regex_search(Text, std::regex(Pattern));
  };
  EXPECT_TRUE(matches(r.Out, c.Out)) << "standard output:\n" << r.Out;
  EXPECT_TRUE(matches(r.Err, c.Err)) << "standard error:\n" << r.Err;
  // Nothing the program writes holds a raw escape.
  EXPECT_EQ(r.Out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.Err.find('\x1b'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kestrel, CommandLine, ::testing::ValuesIn(Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Machine-readable forms ------------------------------------------------------

// The name,value rows of the CSV form.
std::map<std::string, std::string> ParseCsv(const std::string& Text) {
  std::map<std::string, std::string> m;
  std::istringstream in(Text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "name,value");
  while (std::getline(in, line)) {
    const auto comma = line.find(',');
    if (comma != std::string::npos) m[line.substr(0, comma)] = line.substr(comma + 1);
  }
  return m;
}

// A flat JSON object of numbers and strings.
std::map<std::string, std::string> ParseJson(const std::string& Text) {
  std::map<std::string, std::string> m;
  const std::regex member("\"([a-z_0-9]+)\": (\"(?:[^\"\\\\]|\\\\.)*\"|-?[0-9][0-9.eE+-]*)");
  for (auto it = std::sregex_iterator(Text.begin(), Text.end(), member); it != std::sregex_iterator(); ++it) {
    std::string v = (*it)[2];
    if (v.front() == '"') v = v.substr(1, v.size() - 2);
    m[(*it)[1]] = v;
  }
  EXPECT_EQ(Text.front(), '{');
  EXPECT_EQ(Text.substr(Text.size() - 2), "}\n");
  return m;
}

// CSV and JSON give every statistic, to 17 digits, and agree with the text.
TEST(MachineReadable, AgreeWithTheText) {
  const std::vector<std::string> args = {"--db", Fixture(), "--table", "sales", "--field", "amount"};
  auto with = [&](const char* format) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--format", format});
    const TRunResult r = RunProgram(kKestrel, a);
    EXPECT_EQ(r.Status, 0) << r.Err;
    return r.Out;
  };
  const std::string text = with("text");
  const auto csv = ParseCsv(with("csv"));
  const auto json = ParseJson(with("json"));
  EXPECT_EQ(csv, json);
  for (const char* name : {"count", "total", "mean", "minimum", "maximum", "range", "variance",
                           "std_dev", "coeff_variation", "mu3", "mu4", "skewness", "skew_sign",
                           "kurtosis", "median", "mode", "records", "nulls", "median_values"})
    EXPECT_TRUE(json.count(name)) << name;
  EXPECT_EQ(json.at("table"), "sales");
  EXPECT_EQ(json.at("count"), "5");
  EXPECT_EQ(json.at("records"), "6");
  EXPECT_EQ(json.at("nulls"), "1");
  EXPECT_EQ(json.at("median_values"), "5");
  EXPECT_EQ(json.at("skew_sign"), "(+)");
  // Round-trip digits: the std_dev of 2, 4, 9, 5, 10 is the square root of 11.5.
  EXPECT_EQ(std::stod(json.at("std_dev")), std::sqrt(11.5));
  EXPECT_EQ(json.at("variance"), "11.5");
  // Each text line shows the same value to three decimals.
  const std::pair<const char*, const char*> lines[] = {
      {"Mean: ", "mean"}, {"Minimum: ", "minimum"}, {"Maximum: ", "maximum"},
      {"Median: ", "median"}, {"Total: ", "total"}, {"Range: ", "range"},
      {"Variance: ", "variance"}, {"Standard Deviation: ", "std_dev"},
      {"Kurtosis: ", "kurtosis"}, {"Mode: ", "mode"}, {"Coeff of Variation: ", "coeff_variation"}};
  for (const auto& [label, name] : lines) {
    SCOPED_TRACE(name);
    const auto at = text.find(std::string("\n") + label);
    ASSERT_NE(at, std::string::npos);
    const double shown = std::stod(text.substr(at + 1 + std::strlen(label)));
    EXPECT_NEAR(shown, std::stod(json.at(name)), 0.0005);
  }
}

// The class table as CSV and JSON: one row per class, 17 digits.
TEST(MachineReadable, ClassTable) {
  const std::vector<std::string> args = {"classes", "--db", Fixture(), "--table", "sales",
                                         "--field", "amount", "--classes", "4"};
  auto with = [&](const char* format) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--format", format});
    const TRunResult r = RunProgram(kKestrel, a);
    EXPECT_EQ(r.Status, 0) << r.Err;
    return r.Out;
  };
  EXPECT_EQ(with("csv"),
            "class,class_min,class_max,class_freq,percentage,cumulative_percent\n"
            "1,0.75,3.25,1,20,20\n2,3.25,5.75,2,40,60\n3,5.75,8.25,0,0,60\n"
            "4,8.25,10.75,2,40,100\n");
  const std::string json = with("json");
  EXPECT_NE(json.find("\"table\": \"sales\""), std::string::npos);
  EXPECT_NE(json.find("{\"class\": 4, \"class_min\": 8.25, \"class_max\": 10.75, \"class_freq\": 2, "
                      "\"percentage\": 40, \"cumulative_percent\": 100}"),
            std::string::npos)
      << json;
}

// ---- Pictures -----------------------------------------------------------------

// A picture of the right size with more than a few colours in it.
void ExpectPicture(const std::string& Path, int Width, int Height) {
  QImage image(QString::fromStdString(Path));
  ASSERT_FALSE(image.isNull()) << Path;
  EXPECT_EQ(image.width(), Width);
  EXPECT_EQ(image.height(), Height);
  std::map<QRgb, int> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) ++colours[image.pixel(x, y)];
  EXPECT_GT(colours.size(), 4u) << Path << " looks blank";
}

TEST(Pictures, WindowsAsPng) {
  TTempDir dir;
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    int Width, Height;
  } cases[] = {
      {"summary", {"window", "summary", "--db", Fixture(), "--table", "sales", "--field", "amount"}, 343, 335},
      {"classes", {"window", "classes", "--entry", "15"}, 442, 375},
      {"order", {"plot", "--kind", "order", "--set", "2"}, 420, 272},
      {"histogram", {"plot", "--kind", "histogram", "--entry", "25"}, 420, 272},
      {"polygon", {"plot", "--kind", "polygon"}, 420, 272},
      {"main", {"window", "main", "--db", Fixture()}, 432, 292},
      {"cumulative", {"window", "plot", "--kind", "cumulative", "--db", Fixture(), "--table", "sales",
                      "--field", "amount"}, 420, 272},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string png = dir.File(std::string(c.Name) + ".png");
    c.Args.insert(c.Args.end(), {"--png", png});
    const TRunResult r = RunProgram(kKestrel, c.Args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, png + "\n");
    ExpectPicture(png, c.Width, c.Height);
  }
}

// The main window on a real display: a virtual X server of its own, started
// and stopped by xvfb-run for this one run.
TEST(Pictures, MainWindowUnderAVirtualXServer) {
  TTempDir dir;
  const std::string png = dir.File("main.png");
  // Other test runs on this machine start virtual servers too: a display
  // number of this process's own, and another on the rare clash.
  TRunResult r;
  for (int attempt = 0; attempt < 3 && r.Status != 0; ++attempt) {
    const int display = 100 + static_cast<int>((getpid() * 7 + attempt * 131) % 800);
    r = RunProgram("/usr/bin/xvfb-run", {"-n", std::to_string(display), "-e", "/dev/stderr",
                                         "/usr/bin/env", "-u", "QT_QPA_PLATFORM", kKestrel, "gui",
                                         "--screenshot", png});
  }
  ASSERT_EQ(r.Status, 0) << r.Err;
  ExpectPicture(png, 432, 292);
  // Without a display there is nothing to take a picture of.
  const TRunResult offscreen = RunProgram(kKestrel, {"gui", "--screenshot", png});
  EXPECT_EQ(offscreen.Status, 1);
  EXPECT_EQ(offscreen.Err, "kestrel: gui --screenshot needs a display\n");
}

// A summary on the command line opens no window, so it loads no windowing
// system; a dialog that must be shown loads the package's windows then. A
// file is no server, so the PostgreSQL client stays unloaded too.
TEST(Libraries, SummaryLoadsNoWindowingSystem) {
  auto loaded = [](const std::vector<std::string>& Args) {
    std::vector<std::string> all = {"LD_DEBUG=files", kKestrel};
    all.insert(all.end(), Args.begin(), Args.end());
    const TRunResult r = RunProgram("/usr/bin/env", all);
    EXPECT_EQ(r.Status, 0);
    return r.Err;
  };
  const std::string plain = loaded({"--progress", "never"});
  EXPECT_EQ(plain.find("libQt6"), std::string::npos);
  EXPECT_EQ(plain.find("libkestrel.so"), std::string::npos);
  EXPECT_NE(plain.find("libkestrel_core.so"), std::string::npos);
  EXPECT_EQ(plain.find("libpq"), std::string::npos);
  const std::string shown = loaded({"--progress", "always"});
  EXPECT_NE(shown.find("libkestrel.so"), std::string::npos);
  EXPECT_NE(shown.find("libQt6Widgets"), std::string::npos);
}

// On a terminal the large-dataset question is asked at the prompt, and a
// Yes shows each pass's progress as a bar on standard error; a No shows none.
TEST(Terminal, QuestionAndProgressBar) {
  auto onTerminal = [](const std::string& Answer) {
    // script gives the program a terminal of its own for both streams.
    const TRunResult r = RunProgram("/usr/bin/script",
                                    {"-qec", kKestrel + " --db " + Fixture() + " --table big --classes 0",
                                     "/dev/null"},
                                    Answer + "\n");
    EXPECT_EQ(r.Status, 1);  // the load's error comes after its pass
    return r.Out;
  };
  const std::string yes = onTerminal("y");
  EXPECT_NE(yes.find("Large dataset. Show progress during loading or calculating. [y/n]"), std::string::npos);
  EXPECT_NE(yes.find("\rLoading dataset, calculating totals, mean [###############               ]  50%"),
            std::string::npos) << yes;
  EXPECT_NE(yes.find("kestrel: there are no frequency classes"), std::string::npos);
  const std::string no = onTerminal("n");
  EXPECT_NE(no.find("[y/n]"), std::string::npos);
  EXPECT_EQ(no.find("Loading dataset"), std::string::npos);
}

// ---- Output and the database ---------------------------------------------------

// A full standard output is an error, not a success.
TEST(Output, WriteErrorsAreErrors) {
  const TRunResult r = RunProgram(kKestrel, {}, {}, "/dev/full");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "kestrel: cannot write to standard output: No space left on device\n");
}

// No command writes to the database: the file is the same byte for byte.
TEST(Database, NothingIsWritten) {
  TTempDir dir;
  const std::string before = ReadFileBytes(Fixture());
  const std::vector<std::vector<std::string>> runs = {
      {"--db", "@DB", "--table", "sales", "--field", "amount"},
      {"classes", "--db", "@DB", "--table", "sales", "--field", "amount", "--format", "json"},
      {"fields", "--db", "@DB", "--table", "sales"},
      {"window", "summary", "--db", "@DB", "--table", "prices", "--png", dir.File("p.png")},
      {"--db", "@DB", "--table", "constant"},
      {"--db", "@DB", "--table", "big"},
      {"--db", "@DB", "--sql", "DELETE FROM sales", "--field", "amount"},
  };
  for (const auto& args : runs) RunProgram(kKestrel, Expand(args));
  EXPECT_EQ(ReadFileBytes(Fixture()), before);
  // The query that would write is refused.
  const TRunResult r = RunProgram(kKestrel, Expand(runs.back()));
  EXPECT_EQ(r.Err, "kestrel: SQL statement would write to the database\n");
}

} // namespace
} // namespace kes::test
