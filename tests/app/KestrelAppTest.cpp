// The kestrel program as a user runs it: a table of command lines with the
// exit status, standard output and standard error each must give, on the
// bundled sample and on a fixture database; then the machine-readable forms
// against the text, the pictures, and the database file left untouched.

#include "tests/app/Tmux.h"
#include "tests/support/PostgresFixture.h"
#include "tests/support/Run.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesFigures.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/rtl/Dialogs.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kes::test {
namespace {

// The build passes the program's path in as a macro. It is held as a std::string because some
// tests join it into a shell command line or hand it as an argument to env, bash or xvfb-run,
// while the others start it directly.
const std::string kKestrel = KES_KESTREL;

// The fixture database, made once for the whole run.
const std::string& Fixture() {
  static TTempDir dir;
  static const std::string path = [] {
    const std::string p = dir.File("fixture.db");
    TSqliteBuilder b(p);
    b.Exec(
        "CREATE TABLE sales (id INTEGER PRIMARY KEY, region TEXT, amount REAL, qty INTEGER);"
        "INSERT INTO sales VALUES (1, 'N', 2, 1), (2, 'E', 4, 2), (3, 'S', NULL, 3),"
        " (4, 'W', 9, 4), (5, 'N', 5, 5), (6, 'E', 10, 6);"
        "CREATE TABLE prices (label TEXT, price REAL);"
        "INSERT INTO prices VALUES ('a', 1.5), ('b', 2.5), ('c', 4);"
        "CREATE TABLE constant (v REAL); INSERT INTO constant VALUES (7), (7), (7);"
        "CREATE TABLE single (v REAL); INSERT INTO single VALUES (3), (NULL);"
        "CREATE TABLE words (label TEXT); INSERT INTO words VALUES ('x');"
        "CREATE TABLE bad (amount REAL); INSERT INTO bad VALUES (1), ('abc');"
        "CREATE TABLE hostile (amount REAL); INSERT INTO hostile VALUES (1), ('\x1b]0;owned\x07');"
        "CREATE TABLE \"odd\x1b[31mname\" (amount REAL); INSERT INTO \"odd\x1b[31mname\" VALUES "
        "(1), (2), (4);"
        // Names that JSON and CSV must quote.
        "CREATE TABLE \"q\"\"t,\\x\" (\"f\"\"g\" REAL);"
        "INSERT INTO \"q\"\"t,\\x\" VALUES (1), (2), (4);"
        "CREATE TABLE nulls (v REAL); INSERT INTO nulls VALUES (NULL), (NULL);"
        "CREATE TABLE zeromean (v REAL); INSERT INTO zeromean VALUES (-1), (1);"
        "CREATE TABLE nearmax (v REAL); INSERT INTO nearmax VALUES (1e306), (2e306);"
        "CREATE TABLE huge (v REAL); INSERT INTO huge VALUES (1e200), (2e200), (-1e200);"
        "CREATE TABLE large (v REAL); INSERT INTO large VALUES (1e100), (2e100), (-1e100);"
        "CREATE TABLE tiny (v REAL); INSERT INTO tiny VALUES (1e-300), (2e-300), (4e-300);"
        "CREATE TABLE infinite (v REAL); INSERT INTO infinite VALUES (1), (9e999);"
        "CREATE TABLE wide (v REAL); INSERT INTO wide VALUES (-8e307), (8e307);"
        "CREATE TABLE widest (v REAL); INSERT INTO widest VALUES (1e308), (-1e308);"
        "CREATE TABLE wider (v REAL); INSERT INTO wider VALUES (-1e308), (5e307);"
        "CREATE TABLE squares (v REAL); INSERT INTO squares VALUES (1e200), (2e200);"
        // A megabyte of text in a numeric column, its 40th byte within a
        // character.
        "CREATE TABLE longtext (amount REAL); INSERT INTO longtext VALUES (1),"
        " ('xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' || replace(hex(zeroblob(250000)), '0', 'é'));"
        "CREATE TABLE big (v REAL);");
    b.Insert("big", 1, 70000,
             [](std::size_t row, TSqlRow& r) { r[0] = static_cast<double>(row % 10); });
    b.Exec("CREATE TABLE rising (v REAL);");
    b.Insert("rising", 1, 12000,
             [](std::size_t row, TSqlRow& r) { r[0] = static_cast<double>(row + 1); });
    // One class of more than 65,535 values.
    b.Exec("CREATE TABLE crowded (v REAL); INSERT INTO crowded VALUES (2);");
    b.Insert("crowded", 1, 66000, [](std::size_t, TSqlRow& r) { r[0] = 1.0; });
    b.Exec("CREATE TABLE many (v REAL);");
    b.Insert("many", 1, 12000,
             [](std::size_t row, TSqlRow& r) { r[0] = static_cast<double>(row % 1000); });
    return p;
  }();
  return path;
}

// A folder of the run's own, with a file that is not a database and a link
// to the fixture.
const std::string& Folder() {
  static TTempDir dir;
  // The inner block closes the stream, which flushes the text to disk before any run can open the
  // file.
  static const std::string path = [] {
    {
      std::ofstream f(dir.File("notdb.db"));
      f << "not a database\n";
    }
    // The link is made to Fixture(), so this call also builds the database if nothing has yet.
    // ADD_FAILURE is used because a fatal ASSERT returns void, which a lambda that returns a
    // string cannot do. The test is marked as failed and the path is returned all the same.
    if (symlink(Fixture().c_str(), dir.File("link.db").c_str()) != 0) ADD_FAILURE() << "symlink";
    // Expand replaces "@DIR/" with this text, slash included, so the path has to end in a slash:
    // "@DIR/link.db" becomes this folder followed directly by "link.db".
    return dir.File("");
  }();
  return path;
}

// "@DB" in an argument stands for the fixture's path, "@DIR/" for the
// run's folder.
std::vector<std::string> Expand(const std::vector<std::string>& Args) {
  // The table of cases holds markers instead of paths, so listing the cases creates neither the
  // database nor the folder. They are made when the first test that needs them runs.
  std::vector<std::string> out;
  // Each argument is taken by value because it is edited here, while the case it comes from is
  // const and is left as written.
  for (std::string a : Args) {
    // The marker may stand inside an argument, so "--db=@DB" works as well as a separate "@DB".
    // Only the first occurrence of each marker in an argument is replaced, and the lengths 3 and 5
    // are those of "@DB" and "@DIR/".
    auto at = a.find("@DB");
    if (at != std::string::npos) a.replace(at, 3, Fixture());
    at = a.find("@DIR/");
    if (at != std::string::npos) a.replace(at, 5, Folder());
    out.push_back(a);
  }
  return out;
}

// One row of the table, run as one test. The strings are plain pointers to literals, which live as
// long as the process, so the copies that GoogleTest keeps of a row stay valid.
struct TCase {
  const char* Name;
  std::vector<std::string> Args;
  int Status;
  // Anchors are part of a pattern and are not added for it: without ^ and $ the text may stand
  // anywhere in the output. A dot does not match a line end in ECMAScript, so patterns that skip
  // lines write (.|\n)* or (.*\n){13}.
  const char* Out; // ECMAScript pattern searched in standard output; "" for empty
  const char* Err; // the same for standard error
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      // The bundled sample, as the README's first command shows it.
      {"DefaultRun",
       {},
       0,
       "^Dataset Query: SELECT \\* FROM readings\nField Analyzed: amount\nRecord Count: 3959\n"
       "Mean: 49\\.982\nMinimum: 9\\.530\nMaximum: 86\\.870\nMode: [0-9.]+\nMedian: 50\\.040\n"
       "Total: 197878\\.370\nCoeff of Variation: 19\\.953\nRange: 77\\.340\nVariance: 99\\.463\n"
       "Standard Deviation: 9\\.973\nSkewness: \\.001 \\(-\\)\nKurtosis: 2\\.895\n"
       "Records read: 4000, values: 3959, nulls skipped: 41\n$",
       ""},
      {"SummaryOfATable",
       {"summary", "--db", "@DB", "--table", "sales", "--field", "amount"},
       0,
       "^Table: sales\nField Analyzed: amount\nRecord Count: 5\nMean: 6\\.000\nMinimum: 2\\.000\n"
       "Maximum: 10\\.000\n(.|\n)*Total: 30\\.000\n(.|\n)*Range: 8\\.000\nVariance: 11\\.500\n"
       "(.|\n)*Records read: 6, values: 5, nulls skipped: 1\n$",
       ""},
      {"SummaryOfAQuery",
       {"--db", "@DB", "--sql", "SELECT qty FROM sales WHERE qty > 2"},
       0,
       "^Dataset Query: SELECT qty FROM sales WHERE qty > 2\nField Analyzed: qty\nRecord Count: 4\n"
       "Mean: 4\\.500\n",
       ""},
      // An inline value is the text after the first "=", whatever it holds.
      {"InlineValueHoldingAnEqualsSign",
       {"--db=@DB", "--sql=SELECT qty FROM sales WHERE qty=3 OR qty=4"},
       0,
       "^Dataset Query: SELECT qty FROM sales WHERE qty=3 OR qty=4\nField Analyzed: qty\nRecord "
       "Count: 2\n",
       ""},
      {"ScaleAndClasses",
       {"--db", "@DB", "--table", "sales", "--field", "amount", "--scale", "10"},
       0,
       "\nMean: \\.600\n",
       ""},
      // The median reads the first 10,000 values: the text says so on
      // standard error, as the package warns; CSV and JSON carry the number.
      {"MedianOfTheFirst10000",
       {"--db", "@DB", "--table", "many", "--progress", "never"},
       0,
       "\nRecord Count: 12000\n",
       "^kestrel: warning: Median is calculated based on only the first 10000 records\\.\n$"},
      {"MedianValuesInJson",
       {"--db", "@DB", "--table", "many", "--format", "json"},
       0,
       "\n  \"median_values\": 10000,\n",
       ""},
      {"OnlyNumericFieldIsTheDefault",
       {"--db", "@DB", "--table", "prices"},
       0,
       "\nField Analyzed: price\nRecord Count: 3\n",
       ""},
      {"ClassTable",
       {"classes", "--db", "@DB", "--table", "sales", "--field", "amount", "--classes", "4"},
       0,
       "^sales: amount\nClass   Class Min   Class Max  Class Freq  Percentage  Cumulative %\n"
       "    1     000\\.750     003\\.250           1      020\\.00       020\\.000\n"
       "(.*\n){2}    4     008\\.250     010\\.750           2      040\\.00       100\\.000\n$",
       ""},
      {"ClassTableFromTheCache",
       {"classes", "--db", "@DB", "--table", "sales", "--field", "amount", "--entry", "5"},
       0,
       "\n    5 [^\n]*\n$",
       ""},
      {"ClassTableScaled",
       {"classes", "--db", "@DB", "--table", "sales", "--field", "amount", "--scale", "1000"},
       0,
       "^sales: amount \\(Scaled by 1000\\)\n",
       ""},
      {"Fields", {"fields", "--db", "@DB", "--table", "sales"}, 0, "^amount\nid\nqty\n$", ""},
      {"Palette",
       {"palette"},
       0,
       "^Page: Tarn Statistics\n  TKestrelTable\n    StatFieldName \\(string\\): "
       "TVarFieldProperty\n"
       "  TKestrelQuery\n    StatFieldName \\(string\\): TVarFieldProperty\n$",
       ""},
      {"Version", {"--version"}, 0, "^kestrel " KES_VERSION "\n$", ""},
      {"ProgramHelp", {"--help"}, 0, "^usage: kestrel \\[COMMAND\\]", ""},
      {"SummaryHelp", {"summary", "--help"}, 0, "^usage: kestrel \\[summary\\]", ""},
      {"ClassesHelp", {"classes", "--help"}, 0, "^usage: kestrel classes", ""},
      {"PlotHelp", {"plot", "--help"}, 0, "^usage: kestrel plot", ""},
      {"WindowHelp", {"window", "--help"}, 0, "^usage: kestrel window", ""},
      {"FieldsHelp", {"fields", "--help"}, 0, "^usage: kestrel fields", ""},
      {"PaletteHelp", {"palette", "--help"}, 0, "^usage: kestrel palette", ""},
      {"GuiHelp", {"gui", "--help"}, 0, "^usage: kestrel gui", ""},
      // No terminal: no question, no progress, whatever the mode.
      {"NoTerminalNoQuestion",
       {"--db", "@DB", "--table", "big", "--progress", "prompt"},
       0,
       "\nRecord Count: 70000\n",
       "^kestrel: warning: Median is calculated based on only the first 10000 records\\.\n$"},
      {"NoTerminalNoProgress",
       {"--db", "@DB", "--table", "sales", "--field", "amount", "--progress", "always"},
       0,
       "Record Count: 5",
       ""},
      // Errors: one line, the package's message, status 1.
      // A file that cannot be opened says the system's reason.
      {"MissingFile",
       {"--db", "/nonexistent/x.db", "--table", "t"},
       1,
       "",
       "^kestrel: Cannot open database '/nonexistent/x\\.db': no such file or folder\n$"},
      {"NotADatabase",
       {"window", "main", "--db", "@DIR/notdb.db", "--png", "@DIR/notdb.png"},
       1,
       "",
       "^kestrel: Cannot open database '.*notdb\\.db': file is not a database\n$"},
      {"MainWindowOfAMissingFile",
       {"window", "main", "--db", "@DIR/none.db", "--png", "@DIR/none.png"},
       1,
       "",
       "^kestrel: Cannot open database '.*none\\.db': no such file or folder\n$"},
      {"MissingTable",
       {"--db", "@DB", "--table", "nope"},
       1,
       "",
       "^kestrel: Table 'nope' not found in database '.*fixture\\.db'\n$"},
      {"MissingField",
       {"--db", "@DB", "--table", "sales", "--field", "nope"},
       1,
       "",
       "^kestrel: Field 'nope' not found\n$"},
      {"SeveralNumericFields",
       {"--db", "@DB", "--table", "sales"},
       1,
       "",
       "^kestrel: choose the field with --field; the numeric fields are id, amount, qty\n$"},
      {"NoNumericField",
       {"--db", "@DB", "--table", "words"},
       1,
       "",
       "^kestrel: the data has no numeric field to analyse\n$"},
      {"SeveralTables",
       {"--db", "@DB"},
       1,
       "",
       "^kestrel: choose a table with --table or a query with --sql; the tables are bad, big, "},
      {"SqlError",
       {"--db", "@DB", "--sql", "SELECT missing FROM sales", "--field", "x"},
       1,
       "",
       "^kestrel: SQL error: no such column: missing\n$"},
      {"QueryWithAParameter",
       {"--db", "@DB", "--sql", "SELECT amount FROM sales WHERE id > ?"},
       1,
       "",
       "^kestrel: SQL statement has parameters \\(such as \\? or \\$1\\); write the values into "
       "the "
       "statement itself\n$"},
      {"QueryWithNamedParameters",
       {"classes", "--db", "@DB", "--sql", "SELECT amount FROM sales WHERE id > $1 AND qty < :q"},
       1,
       "",
       "^kestrel: SQL statement has parameters \\(such as \\? or \\$1\\); write the values into "
       "the "
       "statement itself\n$"},
      {"QuestionMarkInAString",
       {"--db", "@DB", "--sql", "SELECT amount FROM sales WHERE region <> '?'"},
       0,
       "\nRecord Count: 5\n",
       ""},
      {"NotANumber",
       {"--db", "@DB", "--table", "bad"},
       1,
       "",
       "^kestrel: 'abc' is not a valid floating point value \\(field 'amount'\\)\n$"},
      // More values than 16-bit class counts hold are classed all the same,
      // with the warning that the median reads the first 10,000.
      {"MoreThan65535ValuesAreClassed",
       {"--db", "@DB", "--table", "big", "--progress", "never"},
       0,
       "^Table: big\nField Analyzed: v\nRecord Count: 70000\n(.*\n)*Range: 9\\.000\n",
       "first 10,?000"},
      // Every figure that can be computed is given; those that cannot read
      // "undefined", and one warning line says which and why.
      {"ClassesOfMoreThan65535Values",
       {"classes", "--db", "@DB", "--table", "big", "--progress", "never"},
       0,
       "\n    1 .* 7000 .*\n(.*\n)*   10 .* 7000 ",
       ""},
      {"AllValuesEqual",
       {"--db", "@DB", "--table", "constant"},
       0,
       "^Table: constant\nField Analyzed: v\nRecord Count: 3\nMean: 7\\.000\nMinimum: 7\\.000\n"
       "Maximum: 7\\.000\nMode: 7\\.000\nMedian: 7\\.000\nTotal: 21\\.000\nCoeff of Variation: "
       "\\.000\n"
       "Range: \\.000\nVariance: \\.000\nStandard Deviation: \\.000\nSkewness: undefined\n"
       "Kurtosis: undefined\nRecords read: 3, values: 3, nulls skipped: 0\n$",
       "^kestrel: warning: field 'v': skewness, kurtosis undefined: all values are equal\n$"},
      {"AllValuesEqualInJson",
       {"--db", "@DB", "--table", "constant", "--format", "json"},
       0,
       "\n  \"variance\": 0,\n(.|\n)*\n  \"mu3\": 0,\n  \"mu4\": 0,\n  \"skewness\": null,\n"
       "  \"skew_sign\": \"\\(0\\)\",\n  \"kurtosis\": null,\n(.|\n)*"
       "  \"skewness_signed\": null,\n  \"excess_kurtosis\": null,\n  \"scale\": 1\n\\}\n$",
       "^kestrel: warning: field 'v': skewness, kurtosis undefined: all values are equal\n$"},
      {"AllValuesEqualInCsv",
       {"--db", "@DB", "--table", "constant", "--format", "csv"},
       0,
       "\nskewness,\nskew_sign,\\(0\\)\nkurtosis,\n(.*\n)*skewness_signed,\nexcess_kurtosis,"
       "\nscale,1\n$",
       "all values are equal\n$"},
      // Classes of width 0 count nothing: the class table is said to be
      // undefined, not shown as counts.
      {"ClassesOfAConstantField",
       {"classes", "--db", "@DB", "--table", "constant", "--classes", "2"},
       0,
       "^constant: v\nClass +Class Min +Class Max +Class Freq +Percentage +Cumulative %\n$",
       "^kestrel: warning: field 'v': skewness, kurtosis, class table undefined: all values are "
       "equal\n$"},
      {"ClassesOfAConstantFieldInCsv",
       {"classes", "--db", "@DB", "--table", "constant", "--format", "csv"},
       0,
       "^class,class_min,class_max,class_freq,percentage,cumulative_percent\n$",
       "class table undefined: all values are equal\n$"},
      {"ClassesOfAConstantFieldInJson",
       {"classes", "--db", "@DB", "--table", "constant", "--format", "json"},
       0,
       "^\\{\n  \"table\": \"constant\",\n  \"field\": \"v\",\n  \"scale\": 1,\n"
       "  \"classes\": null\n\\}\n$",
       "class table undefined: all values are equal\n$"},
      {"OneValue",
       {"--db", "@DB", "--table", "single"},
       0,
       "\nRecord Count: 1\nMean: 3\\.000\nMinimum: 3\\.000\nMaximum: 3\\.000\nMode: undefined\n"
       "Median: 3\\.000\nTotal: 3\\.000\nCoeff of Variation: undefined\nRange: \\.000\n"
       "Variance: undefined\n(.|\n)*Records read: 2, values: 1, nulls skipped: 1\n$",
       "^kestrel: warning: field 'v': variance, standard deviation, coefficient of variation, "
       "skewness, kurtosis, mode undefined: the field has fewer than two values\n$"},
      {"NoValues",
       {"--db", "@DB", "--table", "nulls", "--format", "json"},
       0,
       "\n  \"count\": 0,\n  \"total\": 0,\n  \"mean\": null,\n  \"minimum\": null,\n",
       "^kestrel: warning: field 'v': mean, [^\n]* undefined: the field has no values\n$"},
      {"MeanOfZero",
       {"--db", "@DB", "--table", "zeromean"},
       0,
       "\nCoeff of Variation: undefined\n",
       "^kestrel: warning: field 'v': coefficient of variation undefined: the mean is 0\n$"},
      // Values whose powers overflow or vanish, alone or through a scale, and
      // values that are not numbers: in words, which field and why.
      {"PowersOverflow",
       {"--db", "@DB", "--table", "huge"},
       0,
       "\nMode: -1E\\+200\nMedian: 1E\\+200\n(.|\n)*\nVariance: undefined\n",
       "^kestrel: warning: field 'v': variance, standard deviation, coefficient of variation, "
       "skewness, kurtosis undefined: the squares of the deviations from the mean exceed the "
       "range of numbers\n$"},
      // Only the squares overflow: the classes need none, and are counted.
      {"ClassesWhenTheSquaresOverflow",
       {"classes", "--db", "@DB", "--table", "squares", "--classes", "2"},
       0,
       "^squares: v\n.*\n    1 .*           1      050\\.00       050\\.000\n"
       "    2 .*           1      050\\.00       100\\.000\n$",
       "variance, standard deviation, coefficient of variation, skewness, kurtosis undefined: "
       "the squares of the deviations"},
      {"ModeWhenTheSquaresOverflow",
       {"--db", "@DB", "--table", "squares", "--format", "json"},
       0,
       "\n  \"variance\": null,\n(.|\n)*\n  \"mode\": [0-9.e+]+,\n",
       "the squares of the deviations from the mean exceed the range of numbers\n$"},
      {"HigherPowersOverflow",
       {"--db", "@DB", "--table", "large"},
       0,
       "\nVariance: 2\\.33333333333333E\\+200\n",
       "^kestrel: warning: field 'v': skewness undefined: the cubes of the deviations from the "
       "mean exceed the range of numbers; kurtosis undefined: the fourth powers of the "
       "deviations from the mean exceed the range of numbers\n$"},
      // Finite values whose range is past the largest number: the class
      // bounds cannot be made, but the first pass's figures stand.
      {"RangePastTheLargestNumber",
       {"--db", "@DB", "--table", "widest"},
       0,
       "\nRecord Count: 2\nMean: \\.000\nMinimum: -1E\\+308\nMaximum: 1E\\+308\n"
       "Mode: undefined\nMedian: \\.000\nTotal: \\.000\n(.|\n)*Range: undefined\n",
       "^kestrel: warning: field 'v': range, variance, standard deviation, coefficient of "
       "variation, skewness, kurtosis, mode undefined: the range of the values exceeds the "
       "largest number\n$"},
      {"ClassWidthPastTheLargestNumber",
       {"--db", "@DB", "--table", "wider", "--format", "csv"},
       0,
       "\ncount,2\ntotal,-5\\.0000000000000001e\\+307\nmean,-2\\.5e\\+307\nminimum,-1e\\+308\n"
       "maximum,5\\.0000000000000001e\\+307\nrange,1\\.5e\\+308\nvariance,\n(.|\n)*"
       "\nmedian,-2\\.5e\\+307\n",
       "^kestrel: warning: field 'v': variance, standard deviation, coefficient of variation, "
       "skewness, kurtosis, mode undefined: the range of the values, widened by one class for "
       "the class bounds, exceeds the largest number\n$"},
      {"ClassWidthPastTheLargestNumberInJson",
       {"--db", "@DB", "--table", "wide", "--format", "json"},
       0,
       "\n  \"count\": 2,\n  \"total\": 0,\n  \"mean\": 0,\n"
       "  \"minimum\": -7\\.9999999999999999e\\+307,\n"
       "  \"maximum\": 7\\.9999999999999999e\\+307,\n  \"range\": 1\\.6e\\+308,\n"
       "  \"variance\": null,\n(.|\n)*\n  \"median\": 0,\n",
       "^kestrel: warning: field 'v': variance, standard deviation, coefficient of variation, "
       "skewness, kurtosis, mode undefined: the range of the values, widened by one class for "
       "the class bounds, exceeds the largest number\n$"},
      {"ClassesOfARangePastTheLargestNumber",
       {"classes", "--db", "@DB", "--table", "widest"},
       1,
       "",
       "^kestrel: the classes cannot be counted: the range of the values exceeds the largest "
       "number\n$"},
      // The median of every value beside that of the first 10,000.
      {"ExactMedian",
       {"--db", "@DB", "--table", "rising", "--exact-median", "--progress", "never"},
       0,
       "\nMedian: 5000\\.500\n(.|\n)*\nMedian of All Values: 6000\\.500\nRecords read: "
       "12000,",
       "first 10,?000"},
      {"ExactMedianInCsv",
       {"--db", "@DB", "--table", "rising", "--exact-median", "--format", "csv"},
       0,
       "\nmedian,5000\\.5\nmedian_values,10000\n(.|\n)*\nscale,1\nmedian_all,6000\\.5\n$",
       ""},
      {"ExactMedianInJson",
       {"--db", "@DB", "--table", "single", "--exact-median", "--format", "json"},
       0,
       "\n  \"scale\": 1,\n  \"median_all\": 3\n\\}\n$",
       "undefined: the field has fewer than two values\n$"},
      {"ExactMedianOfNoValues",
       {"--db", "@DB", "--table", "nulls", "--exact-median", "--format", "json"},
       0,
       "\n  \"median_all\": null\n\\}\n$",
       ", mode, median of all values undefined: the field has no values\n$"},
      {"ExactMedianIsForTheSummary",
       {"classes", "--exact-median"},
       2,
       "",
       "^kestrel: unknown option '--exact-median' for classes\n"},
      {"PowersVanish",
       {"--db", "@DB", "--table", "tiny"},
       0,
       "\nSkewness: undefined\n",
       "^kestrel: warning: field 'v': skewness, kurtosis undefined: the deviations from the mean "
       "are "
       "so small that their squares vanish below the smallest number\n$"},
      {"ScaleMakesPowersVanish",
       {"--db", "@DB", "--table", "prices", "--scale", "1e300"},
       0,
       "\nVariance: \\.000\n(.|\n)*\nSkewness: undefined\n",
       "^kestrel: warning: field 'price': skewness, kurtosis undefined: the deviations from the "
       "mean "
       "are so small that their squares vanish below the smallest number after dividing by the "
       "scale 1E\\+300\n$"},
      {"ScaleMakesValuesOverflow",
       {"--db", "@DB", "--table", "nearmax", "--scale", "0.001"},
       1,
       "",
       "^kestrel: field 'v' cannot be summarised: a value divided by the scale 0\\.001, or the "
       "total "
       "of the values, exceeds the range of numbers\n$"},
      {"InfiniteValue",
       {"--db", "@DB", "--table", "infinite"},
       1,
       "",
       "^kestrel: field 'v' cannot be summarised: it holds an infinite value, or the total of its "
       "values exceeds the range of numbers\n$"},
      {"WindowOfAnInfiniteValue",
       {"window", "summary", "--db", "@DB", "--table", "infinite", "--png", "@DIR/inf.png"},
       1,
       "",
       "^kestrel: field 'v' cannot be summarised: it holds an infinite value, or the total of its "
       "values exceeds the range of numbers\n$"},
      // A window that cannot be made says which field, what was read, and
      // which figures failed.
      {"WindowOfVanishingPowers",
       {"window", "summary", "--db", "@DB", "--table", "tiny", "--png", "@DIR/tiny.png"},
       1,
       "",
       "^kestrel: field 'v' \\(3 records read, 0 nulls skipped\\): skewness, kurtosis undefined: "
       "the deviations from the mean are so small that their squares vanish below the smallest "
       "number\n$"},
      {"WindowOfHugeValues",
       {"window", "summary", "--db", "@DB", "--table", "huge", "--png", "@DIR/huge.png"},
       1,
       "",
       "^kestrel: field 'v' \\(3 records read, 0 nulls skipped\\): variance, standard "
       "deviation, coefficient of variation, skewness, kurtosis undefined: the squares of the "
       "deviations from the mean exceed the range of numbers\n$"},
      {"PlotOfSquaresPastTheRange",
       {"plot", "--db", "@DB", "--table", "squares", "--png", "@DIR/squares.png"},
       1,
       "",
       "^kestrel: field 'v' \\(2 records read, 0 nulls skipped\\): variance, [^\n]*: the "
       "squares of the deviations from the mean exceed the range of numbers\n$"},
      {"ClassWindowOfARangePastTheLargestNumber",
       {"window", "classes", "--db", "@DB", "--table", "widest", "--png", "@DIR/widest.png"},
       1,
       "",
       "^kestrel: field 'v' \\(2 records read, 0 nulls skipped\\): range, variance, [^\n]* "
       "undefined: the range of the values exceeds the largest number\n$"},
      {"WindowOfAConstantField",
       {"window", "summary", "--db", "@DB", "--table", "constant", "--png", "/nonexistent/c.png"},
       1,
       "",
       "^kestrel: field 'v' \\(3 records read, 0 nulls skipped\\): skewness, kurtosis "
       "undefined: all values are equal\n$"},
      // Text from the data never reaches the terminal raw.
      {"ControlCharactersInATableName",
       {"--db", "@DB", "--table", "odd\x1b[31mname"},
       0,
       "^Table: odd\\\\x1b\\[31mname\nField Analyzed: amount\n",
       ""},
      {"ControlCharactersInJson",
       {"--db", "@DB", "--table", "odd\x1b[31mname", "--format", "json"},
       0,
       "\n  \"table\": \"odd\\\\\\\\x1b\\[31mname\",\n",
       ""},
      {"ControlCharactersInAValue",
       {"--db", "@DB", "--table", "hostile"},
       1,
       "",
       "^kestrel: '\\\\x1b\\]0;owned\\\\x07' is not a valid floating point value \\(field "
       "'amount'\\)\n$"},
      {"LongTextInANumericField",
       {"--db", "@DB", "--table", "longtext"},
       1,
       "",
       "^kestrel: 'x{39}\\.\\.\\.' \\(1000039 bytes\\) is not a valid floating point value "
       "\\(field 'amount'\\)\n$"},
      // Usage errors: the usage, status 2.
      {"UnknownCommand",
       {"frobnicate"},
       2,
       "",
       "^kestrel: unknown command 'frobnicate'\n\nusage: "},
      {"UnknownOption",
       {"summary", "--colour"},
       2,
       "",
       "^kestrel: unknown option '--colour' for summary\n\nusage: "},
      {"BadNumber", {"--classes", "many"}, 2, "", "needs a whole number from 1 to 50, not 'many'"},
      {"NoClasses",
       {"--classes", "0"},
       2,
       "",
       "^kestrel: --classes needs a whole number from 1 to 50, not '0'\n"},
      {"TooManyClasses", {"--classes", "51"}, 2, "", "needs a whole number from 1 to 50, not '51'"},
      {"FarTooManyClasses",
       {"--classes=60000"},
       2,
       "",
       "needs a whole number from 1 to 50, not '60000'"},
      {"ScaleNotANumber",
       {"--scale", "1e999"},
       2,
       "",
       "^kestrel: --scale needs a number, not '1e999'\n"},
      // A scale is read as a numeric cell is: no hexadecimal.
      {"ScaleInHexadecimal",
       {"--scale", "0x10"},
       2,
       "",
       "^kestrel: --scale needs a number, not '0x10'\n\nusage: "},
      {"ScaleInfinite", {"--scale=inf"}, 2, "", "^kestrel: --scale needs a number, not 'inf'\n"},
      // The statistics take no divisor within 0.0001 of zero: a usage error,
      // as every other refused value.
      {"ScaleByZero",
       {"--scale", "0"},
       2,
       "",
       "^kestrel: --scale needs a number further than 0\\.0001 from zero, not '0'\n\nusage: "},
      {"ScaleAtTheLimit",
       {"--scale", "-0.0001"},
       2,
       "",
       "^kestrel: --scale needs a number further than 0\\.0001 from zero, not '-0\\.0001'\n"},
      {"ScaleTooSmallForADouble",
       {"--scale", "1e-320"},
       2,
       "",
       "^kestrel: --scale needs a number further than 0\\.0001 from zero, not '1e-320'\n"},
      {"ScaleJustAboveTheLimit",
       {"--db", "@DB", "--table", "sales", "--field", "amount", "--scale", "0.00011"},
       0,
       "\nMinimum: 18181\\.818\n",
       ""},
      // An empty value is never the default (an unset shell variable).
      {"EmptyDatabase",
       {"--db", ""},
       2,
       "",
       "^kestrel: --db needs a value, not an empty text\n\nusage: kestrel \\[summary\\]"},
      {"EmptyTable",
       {"classes", "--table="},
       2,
       "",
       "^kestrel: --table needs a value, not an empty text\n\nusage: kestrel classes"},
      {"EmptySql", {"--sql", ""}, 2, "", "^kestrel: --sql needs a value, not an empty text\n"},
      {"EmptyField",
       {"plot", "--field", "", "--png", "x.png"},
       2,
       "",
       "^kestrel: --field needs a value, not an empty text\n\nusage: kestrel plot"},
      // Conventions: --option=value, the command's own usage, --version.
      {"OptionEqualsValue",
       {"--db=@DB", "--table=sales", "--field=amount", "--format=csv"},
       0,
       "^name,value\ntable,sales\nfield,amount\ncount,5\n(.*\n)*scale,1\n$",
       ""},
      {"FlagWithAValue", {"--all-fields=yes"}, 2, "", "^kestrel: --all-fields takes no value\n"},
      {"UsageOfTheCommand",
       {"plot", "--format", "json"},
       2,
       "",
       "^kestrel: unknown option '--format' for plot\n\nusage: kestrel plot "},
      // Several fields, one dataset.
      {"SeveralFields",
       {"--db", "@DB", "--table", "sales", "--field", "amount", "--field", "qty"},
       0,
       "^Table: sales\nField Analyzed: amount\nRecord Count: 5\n(.*\n){13}\nTable: sales\n"
       "Field Analyzed: qty\nRecord Count: 6\n(.*\n){13}$",
       ""},
      {"SeveralFieldsInCsv",
       {"--db", "@DB", "--table", "sales", "--field", "amount", "--field", "qty", "--format",
        "csv"},
       0,
       "^table,field,count,total,mean,minimum,maximum,range,variance,std_dev,coeff_variation,"
       "mu3,mu4,skewness,skew_sign,kurtosis,median,median_values,mode,records,nulls,"
       "skewness_signed,excess_kurtosis,scale\nsales,amount,5,30,6,2,10,8,11\\.5,[^\n]*,5,5,2,6,1,"
       "[^\n]*,1\nsales,qty,6,21,3\\.5,1,6,5,3\\.5,[^\n]*,3\\.5,6,1,6,0,0,[^\n]*,1\n$",
       ""},
      {"AllFieldsInJson",
       {"--db", "@DB", "--table", "sales", "--all-fields", "--format", "json"},
       0,
       "^\\[\n  \\{\n    \"table\": \"sales\",\n    \"field\": \"id\",\n(.|\n)*"
       "\n  \\},\n  \\{\n    \"table\": \"sales\",\n    \"field\": \"amount\",\n(.|\n)*"
       "\"field\": \"qty\",\n(.|\n)*\n  \\}\n\\]\n$",
       ""},
      {"OneMissingFieldOfSeveral",
       {"--db", "@DB", "--table", "sales", "--field", "amount", "--field", "nope"},
       1,
       "",
       "^kestrel: Field 'nope' not found\n$"},
      {"AllFieldsOfClasses",
       {"classes", "--all-fields"},
       2,
       "",
       "^kestrel: unknown option '--all-fields' for classes\n"},
      {"FieldAndAllFields",
       {"--field", "amount", "--all-fields"},
       2,
       "",
       "give --field or --all-fields, not both"},
      {"SeparatorOfOneCharacter",
       {"--separator", ";;"},
       2,
       "",
       "^kestrel: --separator needs one character"},
      {"TableAndSql",
       {"--db", "@DB", "--table", "sales", "--sql", "SELECT 1"},
       2,
       "",
       "give --table or --sql, not both"},
      {"WindowWithoutPicture", {"window", "summary"}, 2, "", "window needs --png FILE"},
      // A plot goes to a file, or to the terminal; standard output here is
      // a file.
      {"PlotWithoutPictureOffATerminal",
       {"plot"},
       2,
       "",
       "^kestrel: plot needs --png FILE, or --terminal \\(standard output is not a terminal\\)\n"},
      {"PlotToAPictureAndTheTerminal",
       {"plot", "--terminal", "--png", "@DIR/p.png"},
       2,
       "",
       "^kestrel: give --png or --terminal, not both\n"},
      {"AsciiWithoutTheTerminal",
       {"plot", "--ascii", "--png", "@DIR/p.png"},
       2,
       "",
       "^kestrel: --ascii belongs to a plot in the terminal \\(--terminal\\)\n"},
      {"TerminalIsForPlotsOnly",
       {"--terminal"},
       2,
       "",
       "^kestrel: unknown option '--terminal' for summary\n"},
      {"PlotAsTextThroughAPipe",
       {"plot", "--terminal", "--db", "@DB", "--table", "sales", "--field", "amount", "--kind",
        "cumulative", "--classes", "4"},
       0,
       "^Cumulative % Histogram for amount from sales, 4 classes\n100%│",
       ""},
      {"PlotOfNoRecordSet",
       {"plot", "--terminal", "--db", "@DB", "--table", "sales", "--field", "amount", "--set", "2"},
       1,
       "",
       "^kestrel: there is no record set 2: the plot has 1 sets of 5 records\n$"},
      {"ReportWithoutAFile", {"report"}, 2, "", "report needs --html FILE or --pdf FILE"},
      {"ReportInTwoForms",
       {"report", "--html", "a.html", "--pdf", "a.pdf"},
       2,
       "",
       "report needs --html FILE or --pdf FILE"},
      {"ReportOfTwoFields",
       {"report", "--field", "a", "--field", "b", "--html", "-"},
       2,
       "",
       "report takes one --field"},
      {"ReportOfDataThatCannotBeRead",
       {"report", "--db", "@DB", "--table", "bad", "--html", "@DIR/bad.html"},
       1,
       "",
       "^kestrel: .*'abc'"},
      {"GuiWithoutADisplay",
       {"gui"},
       1,
       "",
       "^kestrel: gui needs a display \\(DISPLAY or WAYLAND_DISPLAY\\)\n$"},
      {"GuiOnAMissingFile",
       {"gui", "--db", "/nonexistent/x.db"},
       1,
       "",
       "^kestrel: Cannot open database '/nonexistent/x\\.db': no such file or folder\n$"},
      {"MainWindowPicture",
       {"window", "main", "--png", "/nonexistent/m.png"},
       1,
       "",
       "^kestrel: Cannot write picture '/nonexistent/m\\.png': No such file or directory\n$"},
      {"MissingValue", {"--db"}, 2, "", "--db needs a value"},
      {"SetOfAClassPlot",
       {"plot", "--kind", "histogram", "--set", "2", "--png", "x.png"},
       2,
       "",
       "--set belongs to --kind order"},
      {"NoSuchRecordSet",
       {"plot", "--kind", "order", "--set", "9", "--png", "/nonexistent/x.png"},
       1,
       "",
       "^kestrel: there is no record set 9: the plot has 8 sets of 500 records\n$"},
      {"PictureCannotBeWritten",
       {"window", "summary", "--png", "/nonexistent/x.png"},
       1,
       "",
       "^kestrel: Cannot write picture '/nonexistent/x\\.png': No such file or directory\n$"},
      {"PictureOnAFullDevice",
       {"plot", "--png", "/dev/full"},
       1,
       "",
       "^kestrel: Cannot write picture '/dev/full': No space left on device\n$"},
      {"OutputOnAFullDevice",
       {"--output", "/dev/full"},
       1,
       "",
       "^kestrel: Cannot write output '/dev/full': No space left on device\n$"},
      {"PictureOverTheDatabase",
       {"plot", "--db", "@DB", "--table", "sales", "--field", "amount", "--png", "@DB"},
       1,
       "",
       "^kestrel: Cannot write picture '.*fixture\\.db': it is the database being read\n$"},
      {"OutputOverTheDatabase",
       {"--db", "@DB", "--table", "sales", "--field", "amount", "--output", "@DIR/link.db"},
       1,
       "",
       "^kestrel: Cannot write output '.*link\\.db': it is the database being read\n$"},
  };
  return cases;
}

// A failing case shows its command line.
void PrintTo(const TCase& Case, std::ostream* Out) {
  *Out << Case.Name << ": kestrel";
  for (const std::string& arg : Case.Args) *Out << " '" << arg << "'";
}

// The fixture class has no members or set-up, since each case starts a process of its own. It
// exists to give TEST_P a type that carries the TCase parameter.
class CommandLine : public ::testing::TestWithParam<TCase> {};

TEST_P(CommandLine, Runs) {
  const TCase& c = GetParam();
  // The markers become real paths here, at the last moment. The result carries the exit status and
  // the two streams apart, so a warning on standard error cannot hide among the figures on
  // standard output.
  const TRunResult r = RunProgram(kKestrel, Expand(c.Args));
  EXPECT_EQ(r.Status, c.Status) << r.Err;
  // An empty pattern is tested first because as a regular expression it would match any text. Here
  // it stands for the opposite, that the stream must hold nothing, which is how a case states that
  // a failed run prints no figures or that a good run gives no warning.
  auto matches = [](const std::string& Text, const char* Pattern) {
    if (*Pattern == '\0') return Text.empty();
    return std::regex_search(Text, std::regex(Pattern));
  };
  EXPECT_TRUE(matches(r.Out, c.Out)) << "standard output:\n" << r.Out;
  EXPECT_TRUE(matches(r.Err, c.Err)) << "standard error:\n" << r.Err;
  // Nothing the program writes holds a raw escape.
  EXPECT_EQ(r.Out.find('\x1b'), std::string::npos);
  // Messages quote names and values from the data, as ControlCharactersInAValue shows, so standard
  // error needs the same check as standard output.
  EXPECT_EQ(r.Err.find('\x1b'), std::string::npos);
}

// The case's name becomes the last part of the test's name, as in
// Kestrel/CommandLine.Runs/DefaultRun, so one case can be picked with a filter. GoogleTest accepts
// only letters, digits and underscores there, and the names must differ from one another.
INSTANTIATE_TEST_SUITE_P(Kestrel, CommandLine, ::testing::ValuesIn(Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Machine-readable forms ------------------------------------------------------

// The name,value rows of the CSV form.
std::map<std::string, std::string> ParseCsv(const std::string& Text) {
  std::map<std::string, std::string> m;
  std::istringstream in(Text);
  std::string line;
  // The heading is consumed here so that it does not end up as an entry of the map. A different
  // heading is reported, but reading goes on, so the later comparisons still show what came.
  std::getline(in, line);
  EXPECT_EQ(line, "name,value");
  while (std::getline(in, line)) {
    // The row is cut at its first comma: "variance,11.5" is stored as variance with the text 11.5,
    // and "skewness," as an empty text. Quotes are not interpreted, so this suits rows whose names
    // and values need no quoting. A line without a comma is passed over, and a repeated name keeps
    // its last value.
    const auto comma = line.find(',');
    if (comma != std::string::npos) m[line.substr(0, comma)] = line.substr(comma + 1);
  }
  return m;
}

// A flat JSON object of numbers and strings.
std::map<std::string, std::string> ParseJson(const std::string& Text) {
  std::map<std::string, std::string> m;
  // The first group is the member's name, the second a quoted string with its escapes left as they
  // are, or a number. A null matches neither form, so it leaves no entry, while the CSV form gives
  // an empty one. The two maps can therefore be equal only for data whose every figure is defined,
  // as for the sales amounts.
  const std::regex member("\"([a-z_0-9]+)\": (\"(?:[^\"\\\\]|\\\\.)*\"|-?[0-9][0-9.eE+-]*)");
  for (auto it = std::sregex_iterator(Text.begin(), Text.end(), member);
       it != std::sregex_iterator(); ++it) {
    std::string v = (*it)[2];
    // The quotes are stripped so that a string compares equal to the bare text in the CSV form:
    // "sales" in quotes becomes sales.
    if (v.front() == '"') v = v.substr(1, v.size() - 2);
    m[(*it)[1]] = v;
  }
  // The search above would pick members out of any text at all. The first brace and the last line
  // show that the output is a single object, and not the array that several fields give.
  EXPECT_EQ(Text.front(), '{');
  EXPECT_EQ(Text.substr(Text.size() - 2), "}\n");
  return m;
}

// CSV and JSON give every statistic, to 17 digits, and agree with the text.
TEST(MachineReadable, AgreeWithTheText) {
  const std::vector<std::string> args = {"--db",  Fixture(), "--table",
                                         "sales", "--field", "amount"};
  // Each call runs the program anew on a copy of the same arguments, so the three outputs differ
  // in nothing but the format asked for.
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
  // The maps are compared as text, so the two forms must agree in every digit and in the set of
  // names, table and field included. From here on it is enough to look into json.
  EXPECT_EQ(csv, json);
  for (const char* name : {"count",
                           "total",
                           "mean",
                           "minimum",
                           "maximum",
                           "range",
                           "variance",
                           "std_dev",
                           "coeff_variation",
                           "mu3",
                           "mu4",
                           "skewness",
                           "skew_sign",
                           "kurtosis",
                           "median",
                           "mode",
                           "records",
                           "nulls",
                           "median_values",
                           "scale",
                           "skewness_signed",
                           "excess_kurtosis"})
    EXPECT_TRUE(json.count(name)) << name;
  // at() throws when a name is absent, which GoogleTest reports as a failure of this test, so a
  // missing member cannot pass as an empty value.
  EXPECT_EQ(json.at("table"), "sales");
  EXPECT_EQ(json.at("count"), "5");
  EXPECT_EQ(json.at("records"), "6");
  EXPECT_EQ(json.at("nulls"), "1");
  EXPECT_EQ(json.at("median_values"), "5");
  EXPECT_EQ(json.at("skew_sign"), "(+)");
  // Round-trip digits: the std_dev of 2, 4, 9, 5, 10 is the square root of 11.5.
  EXPECT_EQ(std::stod(json.at("std_dev")), std::sqrt(11.5));
  // The deviations from the mean of 6 are -4, -2, 3, -1 and 4. Their squares add up to 46, and
  // dividing by n - 1 = 4 gives 11.5. That number has an exact binary form, so the text can be
  // compared as it stands.
  EXPECT_EQ(json.at("variance"), "11.5");
  // The conventional figures beside the package's: for 2, 4, 9, 5, 10,
  // g1 · sqrt((n - 1) / n) and b2 · (n - 1) / n - 3, worked out apart.
  EXPECT_EQ(json.at("scale"), "1");
  // The cubes of those deviations add up to 18, so the third moment is 18 / 5 = 3.6 and the second
  // 46 / 5 = 9.2. Then g1 = 3.6 / 9.2^1.5, about 0.1290, and times sqrt(4 / 5) it is about 0.1154.
  EXPECT_NEAR(std::stod(json.at("skewness_signed")), 0.11538935699078907, 1e-15);
  // The fourth powers add up to 610, so the fourth moment is 122 and b2 = 122 / 9.2^2, about
  // 1.4414. Times 4 / 5 that is about 1.1531, and taking away 3 leaves about -1.8469.
  EXPECT_NEAR(std::stod(json.at("excess_kurtosis")), 1.1531190926275994 - 3, 1e-15);
  // The member skewness is the square of the signed figure, about 0.0133 here, and so cannot show
  // a direction. That is why skew_sign goes with it.
  EXPECT_NEAR(std::pow(std::stod(json.at("skewness_signed")), 2), std::stod(json.at("skewness")),
              1e-16);
  // Each text line shows the same value to three decimals.
  const std::pair<const char*, const char*> lines[] = {{"Mean: ", "mean"},
                                                       {"Minimum: ", "minimum"},
                                                       {"Maximum: ", "maximum"},
                                                       {"Median: ", "median"},
                                                       {"Total: ", "total"},
                                                       {"Range: ", "range"},
                                                       {"Variance: ", "variance"},
                                                       {"Standard Deviation: ", "std_dev"},
                                                       {"Kurtosis: ", "kurtosis"},
                                                       {"Mode: ", "mode"},
                                                       {"Coeff of Variation: ", "coeff_variation"}};
  for (const auto& [label, name] : lines) {
    SCOPED_TRACE(name);
    // The line end before the label ties the match to the start of a line, so a label cannot be
    // found in the middle of another line.
    const auto at = text.find(std::string("\n") + label);
    // This has to be fatal: with npos the sum in the next statement would wrap round, and a number
    // would be read from an unrelated place near the start of the text.
    ASSERT_NE(at, std::string::npos);
    // The 1 steps over the line end that was part of the search. stod stops at the end of the
    // number and also takes the form without a leading zero, such as .565.
    const double shown = std::stod(text.substr(at + 1 + std::strlen(label)));
    // Rounding to three decimals moves a value by at most half a unit of the last place, which is
    // 0.0005. The standard deviation, for one, is shown as 3.391 for 3.39116.
    EXPECT_NEAR(shown, std::stod(json.at(name)), 0.0005);
  }
}

// The class table as CSV and JSON: one row per class, 17 digits.
// The library's figure set, as JSON, is what the command line prints.
TEST(MachineReadable, JsonIsTheLibrarysFigureSet) {
  for (const char* table : {"sales", "constant", "single", "nulls", "huge", "widest", "big"}) {
    SCOPED_TRACE(table);
    const TRunResult r =
        RunProgram(kKestrel,
                   {"summary", "--db", Fixture(), "--table", table, "--field",
                    table == std::string("sales") ? "amount" : "v", "--format", "json"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    TScriptedMessages quiet;
    TKestrelTable t(nullptr);
    t.SetDatabaseName(Fixture());
    t.SetTableName(table);
    t.SetStatFieldName(table == std::string("sales") ? "amount" : "v");
    t.SetShowCalcProgress(TBoolPlus::Never);
    t.SetWideCounts(true);
    t.Open();
    EXPECT_EQ(FiguresJson(FiguresOf(t)) + "\n", r.Out);
  }
}

// The class table as CSV and JSON: one row per class, 17 digits.
TEST(MachineReadable, ClassTable) {
  const std::vector<std::string> args = {"classes", "--db",   Fixture(),   "--table", "sales",
                                         "--field", "amount", "--classes", "4"};
  auto with = [&](const char* format) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--format", format});
    const TRunResult r = RunProgram(kKestrel, a);
    EXPECT_EQ(r.Status, 0) << r.Err;
    return r.Out;
  };
  // The value 2 falls in class 1, 4 and 5 in class 2, none in class 3, and 9 and 10 in class 4. Of
  // five values that is 20, 40, 0 and 40 percent. The empty class keeps its row and repeats the
  // running 60, so the number of rows equals the --classes given.
  EXPECT_EQ(with("csv"),
            "class,class_min,class_max,class_freq,percentage,cumulative_percent\n"
            "1,0.75,3.25,1,20,20\n2,3.25,5.75,2,40,60\n3,5.75,8.25,0,0,60\n"
            "4,8.25,10.75,2,40,100\n");
  // ParseJson is of no use here, since the class rows repeat the same member names and a map would
  // keep only the last of them. The text is searched instead.
  const std::string json = with("json");
  EXPECT_NE(json.find("\"table\": \"sales\""), std::string::npos);
  // The last row is the one looked for because its running percentage of 100 includes the rows
  // before it.
  EXPECT_NE(
      json.find("{\"class\": 4, \"class_min\": 8.25, \"class_max\": 10.75, \"class_freq\": 2, "
                "\"percentage\": 40, \"cumulative_percent\": 100}"),
      std::string::npos)
      << json;
}

// What Python's own readers make of Text: Expr evaluated with t the text,
// json and csv imported; a text they cannot read whole fails the test.
std::string Python(const std::string& Expr, const std::string& Text) {
  const TRunResult r = RunProgram(
      "/usr/bin/env",
      {"python3", "-c", "import csv, io, json, sys\nt = sys.stdin.read()\nprint(" + Expr + ")"},
      Text);
  EXPECT_EQ(r.Status, 0) << r.Err << "\n" << Text;
  return r.Out;
}

// The machine-readable forms read whole by a JSON and a CSV reader, with
// names that need quoting, several fields, and a class of more than 65,535
// values.
TEST(MachineReadable, ReadWholeByOtherPrograms) {
  const std::string odd = "q\"t,\\x", field = "f\"g";
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    const char* Expr; // Python, over the output t
    std::string Expected;
  } cases[] = {
      {"SummaryJson",
       {"--table", odd, "--format", "json"},
       "(lambda d: (d['table'], d['field'], d['count']))(json.loads(t))",
       "('q\"t,\\\\x', 'f\"g', 3)\n"},
      {"SummaryJsonOfTwoFields",
       {"--table", odd, "--field", field, "--field", field, "--format", "json"},
       "(lambda d: (len(d), d[1]['table'], d[1]['mean']))(json.loads(t))",
       "(2, 'q\"t,\\\\x', 2.3333333333333335)\n"},
      {"SummaryCsv",
       {"--table", odd, "--format", "csv"},
       "(lambda d: (d['table'], d['field'], d['count']))(dict(csv.reader(io.StringIO(t))))",
       "('q\"t,\\\\x', 'f\"g', '3')\n"},
      {"SummaryCsvOfTwoFields",
       {"--table", odd, "--field", field, "--field", field, "--format", "csv"},
       "(lambda r: (len(r), r[1]['table'], r[1]['field']))(list(csv.DictReader(io.StringIO(t))))",
       "(2, 'q\"t,\\\\x', 'f\"g')\n"},
      {"ClassesJson",
       {"classes", "--table", odd, "--format", "json"},
       "(lambda d: (d['table'], d['field'], len(d['classes']), "
       "sum(c['class_freq'] for c in d['classes'])))(json.loads(t))",
       "('q\"t,\\\\x', 'f\"g', 10, 3)\n"},
      {"WideClassesJson",
       {"classes", "--table", "crowded", "--format", "json"},
       "[c['class_freq'] for c in json.loads(t)['classes'] if c['class_freq']]",
       "[66000, 1]\n"},
      {"WideClassesCsv",
       {"classes", "--table", "crowded", "--format", "csv"},
       "[r['class_freq'] for r in csv.DictReader(io.StringIO(t)) if r['class_freq'] != '0']",
       "['66000', '1']\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = c.Args;
    args.insert(args.begin() + (args.front() == "classes" ? 1 : 0), {"--db", Fixture()});
    const TRunResult r = RunProgram(kKestrel, args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Python(c.Expr, r.Out), c.Expected);
  }
  // A name with a quote is quoted, even without a comma (which readers as
  // lenient as Python's would let pass).
  const TRunResult csv =
      RunProgram(kKestrel, {"--db", Fixture(), "--table", odd, "--format", "csv"});
  EXPECT_NE(csv.Out.find("\nfield,\"f\"\"g\"\n"), std::string::npos) << csv.Out;
  // The text form counts the same class.
  const TRunResult text =
      RunProgram(kKestrel, {"classes", "--db", Fixture(), "--table", "crowded"});
  EXPECT_NE(text.Out.find("\n    1  "), std::string::npos);
  EXPECT_NE(text.Out.find("     66000  "), std::string::npos) << text.Out;
}

// ---- Pictures -----------------------------------------------------------------

// A picture of the right size with more than a few colours in it.
void ExpectPicture(const std::string& Path, int Width, int Height) {
  // QImage gives a null image when the file is missing or cannot be decoded. The check is fatal
  // because the size and the pixels mean nothing then, but it leaves only this function: a caller
  // that goes through several pictures carries on with the next.
  QImage image(QString::fromStdString(Path));
  ASSERT_FALSE(image.isNull()) << Path;
  EXPECT_EQ(image.width(), Width);
  EXPECT_EQ(image.height(), Height);
  std::map<QRgb, int> colours;
  // Every second pixel of every second row is looked at, a quarter of the picture: 210 by 136
  // samples for one of 420 by 272. That is enough to tell a drawn window from an empty one, which
  // has only a few colours.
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
      {"summary",
       {"window", "summary", "--db", Fixture(), "--table", "sales", "--field", "amount"},
       343,
       335},
      {"classes", {"window", "classes", "--entry", "15"}, 442, 375},
      {"order", {"plot", "--kind", "order", "--set", "2"}, 420, 272},
      {"histogram", {"plot", "--kind", "histogram", "--entry", "25"}, 420, 272},
      {"polygon", {"plot", "--kind", "polygon"}, 420, 272},
      {"main", {"window", "main", "--db", Fixture()}, 432, 314}, // 292 under a menu bar of 22
      {"cumulative",
       {"window", "plot", "--kind", "cumulative", "--db", Fixture(), "--table", "sales", "--field",
        "amount"},
       420,
       272},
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
    r = RunProgram("/usr/bin/xvfb-run",
                   {"-n", std::to_string(display), "-e", "/dev/stderr", "/usr/bin/env", "-u",
                    "QT_QPA_PLATFORM", kKestrel, "gui", "--screenshot", png});
  }
  ASSERT_EQ(r.Status, 0) << r.Err;
  ExpectPicture(png, 432, 314);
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
  EXPECT_EQ(plain.find("libkestrel_widgets.so"), std::string::npos);
  EXPECT_NE(plain.find("libkestrel_core.so"), std::string::npos);
  EXPECT_EQ(plain.find("libpq"), std::string::npos);
  const std::string plot = loaded({"plot", "--terminal", "--progress", "never"});
  EXPECT_EQ(plot.find("libQt6"), std::string::npos);
  EXPECT_EQ(plot.find("libkestrel_widgets.so"), std::string::npos);
  const std::string shown = loaded({"--progress", "always"});
  EXPECT_NE(shown.find("libkestrel_widgets.so"), std::string::npos);
  EXPECT_NE(shown.find("libQt6Widgets"), std::string::npos);
}

// On a terminal the large-dataset question is asked at the prompt, and a
// Yes shows each pass's progress as a bar on standard error, whose line is
// ended before anything else is written; a No shows none.
TEST(Terminal, QuestionAndProgressBar) {
  // The -e option makes script return the program's own status, and -c takes one shell command, so
  // the paths and options are joined by spaces and must not hold characters that the shell would
  // split. The answer is sent with a line end, as if typed. Both of the program's streams go to
  // the one terminal, so everything it shows arrives in Out.
  auto onTerminal = [](const std::string& Answer, const std::string& Options = "") {
    // script gives the program a terminal of its own for both streams.
    const TRunResult r = RunProgram(
        "/usr/bin/script",
        {"-qec", kKestrel + " --db " + Fixture() + " --table big" + Options, "/dev/null"},
        Answer + "\n");
    EXPECT_EQ(r.Status, 0);
    return r.Out;
  };
  const std::string yes = onTerminal("y");
  EXPECT_NE(yes.find("Large dataset. Show progress during loading or calculating. [y/n]"),
            std::string::npos);
  // The carriage return takes the cursor back to the start of the line, so each bar is drawn over
  // the one before. At 50% half of its cells are filled.
  EXPECT_NE(
      yes.find("\rLoading dataset, calculating totals, mean [###############               ]  50%"),
      std::string::npos)
      << yes;
  // The last bar drawn ends its line (the terminal writes a line end as
  // CR LF), and the warnings and the figures follow on lines of their own.
  const auto last = yes.rfind("\x1b[K");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(yes.substr(last + 3, 2), "\r\n") << yes.substr(last);
  EXPECT_NE(yes.find("\r\nTable: big\r\n"), std::string::npos) << yes;
  const std::string no = onTerminal("n");
  EXPECT_NE(no.find("[y/n]"), std::string::npos);
  // The question was shown, so the answer reached the program, and the lack of any pass title
  // proves that No was obeyed.
  EXPECT_EQ(no.find("Loading dataset"), std::string::npos);
  // JSON and CSV are for programs: no question unless --progress asks.
  EXPECT_EQ(onTerminal("y", " --format json").find("[y/n]"), std::string::npos);
  EXPECT_EQ(onTerminal("y", " --format csv").find("[y/n]"), std::string::npos);
  // An explicit --progress prompt wins over the rule that JSON asks nothing. An answer has to be
  // supplied here, because the program does wait for one.
  EXPECT_NE(onTerminal("n", " --format json --progress prompt").find("[y/n]"), std::string::npos);
}

// ---- Plots in the terminal --------------------------------------------------------

// Code points of a line of UTF-8.
std::size_t Cells(const std::string& Line) {
  std::size_t n = 0;
  for (char c : Line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// In a real terminal, plot without --png draws the chosen kind there,
// fitted to the terminal's own size (or to COLUMNS and LINES), its axes
// labelled with the bounds and the highest count: the title and Lines - 2
// more lines, so the prompt after it keeps the screen.
TEST(TerminalPlot, FittedToARealTerminal) {
  struct Case {
    const char* Name;
    std::string Options;
    int Columns, Lines; // of the terminal
    int Width, Height; // the plot's
    std::vector<std::string> Shows;
    bool Ascii = false;
  } cases[] = {
      {"Histogram",
       "--kind histogram --classes 4",
       44,
       14,
       44,
       14,
       {"Histogram for amount from sales, 4 classes\n2│", "\n0│█", "\n └───", "\n  0.75 ",
        " 10.75\n"}},
      {"PlainCharacters",
       "--kind histogram --classes 4 --ascii",
       44,
       14,
       44,
       14,
       {"\n2|", "\n0|#", "\n +---", " 10.75\n"},
       true},
      {"Polygon", "--kind polygon --classes 4", 60, 10, 60, 10, {"Frequency Polygon", "\n2│", "▀"}},
      {"Cumulative", "--kind cumulative", 60, 10, 60, 10, {"\n100%│", "\n  0%│"}},
      {"RecordOrder",
       "--kind order",
       70,
       20,
       70,
       20,
       {"by Dataset Order, records 1 to 5\n10│", "\n 2│", "\n   1 ", " 5\n"}},
      {"SizeFromTheEnvironment", "--kind histogram --classes 4", 80, 30, 30, 12, {"\n2│"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool sized = c.Width != c.Columns;
    const std::string env = sized
        ? "env COLUMNS=" + std::to_string(c.Width) + " LINES=" + std::to_string(c.Height) + " "
        : "env -u COLUMNS -u LINES ";
    TTmux terminal(c.Columns, c.Lines,
                   env + kKestrel + " plot --db " + Fixture() + " --table sales --field amount " +
                       c.Options);
    ASSERT_TRUE(terminal.WaitFor("[exit ")) << terminal.Screen();
    const std::string screen = terminal.Screen();
    const auto end = screen.find("[exit 0]");
    ASSERT_NE(end, std::string::npos) << screen;
    const std::string plot = screen.substr(0, end);
    for (const std::string& part : c.Shows)
      EXPECT_NE(plot.find(part), std::string::npos) << part << "\n" << plot;
    std::istringstream lines(plot);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      EXPECT_LE(Cells(line), static_cast<std::size_t>(c.Width)) << line;
      if (c.Ascii) {
        for (char ch : line) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << line;
      }
    }
    EXPECT_EQ(count, c.Height - 1) << plot;
  }
}

// ---- Statements that never end ---------------------------------------------------

// A count that never ends, and a statement whose first row comes at once
// and its second never.
const char* const kEndless =
    "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) AS v FROM r";
const char* const kEndlessAfterOneRow =
    "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) "
    "SELECT i AS v FROM r WHERE i = 1 OR i < 0";

// --timeout interrupts the statement, at the open or in a pass, and the
// error names the timeout.
TEST(Timeout, AStatementThatNeverEndsIsStopped) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    const char* Err;
  } cases[] = {
      {"AtTheOpen",
       {"--db", Fixture(), "--sql", kEndless, "--timeout", "1"},
       "^kestrel: Cannot open database '.*fixture\\.db': the statement ran longer than the "
       "timeout of 1 second\n$"},
      {"InAPass",
       {"classes", "--db", Fixture(), "--sql", kEndlessAfterOneRow, "--timeout=2"},
       "^kestrel: Cannot read database '.*fixture\\.db': the statement ran longer than the "
       "timeout of 2 seconds\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRunResult r = RunProgram(kKestrel, c.Args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_TRUE(std::regex_search(r.Err, std::regex(c.Err))) << r.Err;
  }
  // A statement that ends in time is not touched.
  const TRunResult ok = RunProgram(
      kKestrel, {"--db", Fixture(), "--table", "sales", "--field", "amount", "--timeout", "60"});
  EXPECT_EQ(ok.Status, 0) << ok.Err;
  EXPECT_NE(ok.Out.find("Record Count: 5\n"), std::string::npos);
  const TRunResult zero = RunProgram(kKestrel, {"--timeout", "0"});
  EXPECT_EQ(zero.Status, 2);
  EXPECT_EQ(
      zero.Err.rfind("kestrel: --timeout needs a whole number from 1 to 2147483, not '0'\n", 0), 0u)
      << zero.Err;
}

// On a terminal, a statement that keeps the database busy shows that it is
// still running, and the line ends before the error.
TEST(Timeout, TheTerminalShowsAStatementStillRunning) {
  const TRunResult r =
      RunProgram("/usr/bin/script",
                 {"-qec", kKestrel + " --db " + Fixture() + " --sql '" + kEndless + "' --timeout 2",
                  "/dev/null"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("\rThe statement is still running (1 s)\x1b[K"), std::string::npos) << r.Out;
  EXPECT_TRUE(std::regex_search(
      r.Out,
      std::regex("\rThe statement is still running \\(1 s\\)\x1b\\[K\r\nkestrel: Cannot "
                 "open database '[^']*': the statement ran longer than the timeout of 2 "
                 "seconds\r\n$")))
      << r.Out;
  // --progress never: nothing but the error.
  const TRunResult quiet = RunProgram(
      "/usr/bin/script",
      {"-qec",
       kKestrel + " --db " + Fixture() + " --sql '" + kEndless + "' --timeout 1 --progress never",
       "/dev/null"});
  EXPECT_EQ(quiet.Out.find("still running"), std::string::npos) << quiet.Out;
}

// A server ends the statement itself (its statement_timeout), and the error
// names the timeout rather than the server's words.
TEST(Timeout, AServerStatementThatNeverEndsIsStopped) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  const TRunResult r = RunProgram(
      kKestrel, {"--db", uri, "--sql", "SELECT pg_sleep(60)::text::float8 AS v", "--timeout", "1"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(std::regex_search(
      r.Err,
      std::regex("^kestrel: Cannot (open|read) database '[^']*': the statement ran longer "
                 "than the timeout of 1 second\n$")))
      << r.Err;
  // On a terminal the wait for the server's answer shows too.
  const TRunResult shown = RunProgram(
      "/usr/bin/script",
      {"-qec",
       kKestrel + " --db '" + uri + "' --sql 'SELECT pg_sleep(60)::text::float8 AS v' --timeout 2",
       "/dev/null"});
  EXPECT_EQ(shown.Status, 1);
  EXPECT_TRUE(std::regex_search(
      shown.Out,
      std::regex("\rThe statement is still running \\(1 s\\)\x1b\\[K\r\nkestrel: "
                 "Cannot (open|read) database '[^']*': the statement ran longer than "
                 "the timeout of 2 seconds\r\n$")))
      << shown.Out;
}

// The question needs someone to answer it: with standard input or standard
// error not the terminal, it is not asked, and the answer is No.
TEST(Terminal, NoQuestionUnlessBothStreamsAreTheTerminal) {
  TTempDir dir;
  const std::string err = dir.File("err");
  const std::string run = kKestrel + " --db " + Fixture() + " --table big";
  const TRunResult redirected =
      RunProgram("/usr/bin/script", {"-qec", run + " 2>" + err, "/dev/null"}, "y\n");
  EXPECT_EQ(redirected.Status, 0);
  EXPECT_NE(redirected.Out.find("Table: big\r\n"), std::string::npos) << redirected.Out;
  std::ifstream in(err);
  const std::string errText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(errText.find("[y/n]"), std::string::npos) << errText;
  EXPECT_EQ(errText.find("Loading dataset"), std::string::npos) << errText;
  const TRunResult piped = RunProgram("/usr/bin/script", {"-qec", "echo y | " + run, "/dev/null"});
  EXPECT_EQ(piped.Status, 0);
  EXPECT_EQ(piped.Out.find("[y/n]"), std::string::npos) << piped.Out;
  EXPECT_EQ(piped.Out.find("Loading dataset"), std::string::npos) << piped.Out;
  EXPECT_NE(piped.Out.find("Table: big\r\n"), std::string::npos) << piped.Out;
}

// Every file is written whole or not at all: a write that fails (here a
// file-size limit, as a full disk would) leaves the old picture as it was
// and nothing beside it, and exits 1 with the system's reason.
TEST(Pictures, WrittenWholeOrNotAtAll) {
  TTempDir dir;
  const std::string png = dir.File("keep.png");
  {
    std::ofstream f(png);
    f << "old picture";
  }
  // The words are put into the shell command without quotes so that "plot --png" splits into a
  // command and its option. "--output" alone writes the default summary of the bundled sample.
  for (const char* command : {"plot --png", "--output"}) {
    SCOPED_TRACE(command);
    // No byte may be written to any file; the signal ignored, so that
    // write fails as on a full disk.
    // Standard error goes through a pipe, which the limit does not reach.
    const TRunResult r = RunProgram("/bin/bash",
                                    {"-c",
                                     std::string("trap '' XFSZ; (ulimit -f 0; exec \"$0\" ") +
                                         command + " \"$1\") 2>&1 | cat >&2; exit ${PIPESTATUS[0]}",
                                     kKestrel, png});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("'" + png + "': File too large\n"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadFileBytes(png), "old picture");
    // The folder is listed to show that no half-written or temporary file stays behind. One
    // expected entry also means that the order of the listing does not matter.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"keep.png"});
  }
  // Replaced whole when it can be: a picture, and the old file's mode kept.
  chmod(png.c_str(), 0640);
  const TRunResult r = RunProgram(kKestrel, {"plot", "--png", png});
  ASSERT_EQ(r.Status, 0) << r.Err;
  ExpectPicture(png, 420, 272);
  // The word struct is needed because the function stat, which has the same name, hides the type.
  struct stat st {};
  ASSERT_EQ(stat(png.c_str(), &st), 0);
  // The mask drops the bits for the file's type. The mode 0640 is neither the usual 0644 of a new
  // file nor the 0600 of a private temporary one, so a replacement that forgot the old mode would
  // show here.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The file name is the bytes given, whatever the locale; "-" is standard
// output, for pictures and for the results.
TEST(Pictures, FileNamesAsGiven) {
  TTempDir dir;
  // The byte e9 is an accented letter in Latin-1 but is not valid UTF-8 when a dot follows it, so
  // any conversion of the name through a text type would change or lose it.
  const std::string latin1 = dir.File("caf\xe9.png");
  const TRunResult r = RunProgram(kKestrel, {"plot", "--png", latin1});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(std::filesystem::exists(latin1));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(e.path().filename());
  // The full listing shows that the name was kept byte for byte, and that no second file under a
  // converted name was made beside it.
  EXPECT_EQ(names, std::vector<std::string>{"caf\xe9.png"});

  const std::string piped = dir.File("piped.png");
  std::ofstream(piped).close();
  // The fourth argument sends standard output to a file, so the picture can be loaded from disk
  // like the others. Anything else printed there, such as the path that a named picture reports,
  // would be mixed into the image data.
  const TRunResult png = RunProgram(kKestrel, {"window", "classes", "--png", "-"}, {}, piped);
  ASSERT_EQ(png.Status, 0) << png.Err;
  ExpectPicture(piped, 442, 375);
  // Were "-" taken for a file name, a file of that name would appear, most likely in the current
  // folder, so that place is checked as well as the temporary one.
  EXPECT_FALSE(std::filesystem::exists(dir.File("-")));
  EXPECT_FALSE(std::filesystem::exists("-"));

  // --output: the same bytes as standard output gives, in the file.
  const std::string json = dir.File("s.json");
  const std::vector<std::string> args = {"--db",    Fixture(), "--table",  "sales",
                                         "--field", "amount",  "--format", "json"};
  std::vector<std::string> toFile = args;
  toFile.insert(toFile.end(), {"--output", json});
  const TRunResult written = RunProgram(kKestrel, toFile);
  ASSERT_EQ(written.Status, 0) << written.Err;
  // When the results go to a file, standard output stays empty, so nothing is given twice.
  EXPECT_EQ(written.Out, "");
  // The plain run is the yardstick: the file written with --output and the output of "--output -"
  // must both equal it byte for byte.
  const TRunResult shown = RunProgram(kKestrel, args);
  EXPECT_EQ(ReadFileBytes(json), shown.Out);
  std::vector<std::string> toStdout = args;
  toStdout.insert(toStdout.end(), {"--output", "-"});
  EXPECT_EQ(RunProgram(kKestrel, toStdout).Out, shown.Out);
}

// A failed read writes no picture: the data is checked before the window.
TEST(Pictures, NoPictureOfDataThatCannotBeRead) {
  TTempDir dir;
  {
    std::ofstream f(dir.File("notdb.db"));
    f << "plain text\n";
  }
  // The runs fail at different depths: a file that is no database, a missing file, a broken file
  // with a table asked for, a table that is not there, and a table without a numeric field. None
  // of them may get as far as writing a picture.
  const std::vector<std::vector<std::string>> runs = {
      {"window", "main", "--db", dir.File("notdb.db")},
      {"window", "main", "--db", dir.File("missing.db")},
      {"window", "summary", "--db", dir.File("notdb.db"), "--table", "t"},
      {"plot", "--db", Fixture(), "--table", "nope"},
      {"window", "classes", "--db", Fixture(), "--table", "words"},
  };
  for (std::vector<std::string> args : runs) {
    // The trace is made of the second and fourth arguments, so each run in the list needs at least
    // four.
    SCOPED_TRACE(args[1] + " " + args[3]);
    // One file name serves all the runs because none of them may create it. If one did, the runs
    // after it would fail too, so the first failure is the one to look at.
    const std::string png = dir.File("x.png");
    args.insert(args.end(), {"--png", png});
    const TRunResult r = RunProgram(kKestrel, args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_FALSE(std::filesystem::exists(png));
  }
}

// --version is the project's version; --help describes each command in a
// whole sentence.
TEST(Conventions, VersionAndHelp) {
  EXPECT_EQ(RunProgram(kKestrel, {"--version"}).Out, std::string("kestrel ") + KES_VERSION + "\n");
  EXPECT_EQ(RunProgram(kKestrel, {"plot", "--version"}).Out,
            std::string("kestrel ") + KES_VERSION + "\n");
  const std::string help = RunProgram(kKestrel, {"--help"}).Out;
  const auto from = help.find("Commands:\n");
  const auto to = help.find("\n\n", from);
  ASSERT_NE(from, std::string::npos);
  std::istringstream commands(help.substr(from + 10, to - from - 10));
  int count = 0;
  for (std::string line; std::getline(commands, line); ++count) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.back(), '.');
  }
  EXPECT_EQ(count, 8);
}

// ---- A server --------------------------------------------------------------------

// A server's NaN and Infinity are values that have no statistics: said in
// words, with the field. A picture of data that cannot be read is not
// written, and a wrong password ends in status 1.
TEST(Server, ValuesThatAreNotNumbers) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  // PostgreSQL takes these words as float8 values. A server is needed for the first of them, as
  // SQLite turns NaN into NULL, and it would then count as a skipped null.
  db.Exec("CREATE TABLE nan (v float8); INSERT INTO nan VALUES (1), ('NaN'), (3);"
          "CREATE TABLE inf (v float8); INSERT INTO inf VALUES (1), ('Infinity'), (3);");
  const TRunResult nan = RunProgram(kKestrel, {"--db", uri, "--table", "nan", "--format", "json"});
  EXPECT_EQ(nan.Status, 1);
  // The failure comes before any output, so a program that reads the JSON gets nothing at all and
  // not the beginning of an object.
  EXPECT_EQ(nan.Out, "");
  EXPECT_EQ(
      nan.Err,
      "kestrel: field 'v' cannot be summarised: it holds a value that is not a number (NaN)\n");
  const TRunResult inf = RunProgram(kKestrel, {"--db", uri, "--table", "inf"});
  EXPECT_EQ(inf.Status, 1);
  EXPECT_EQ(inf.Err,
            "kestrel: field 'v' cannot be summarised: it holds an infinite value, or the "
            "total of its values exceeds the range of numbers\n");

  TTempDir dir;
  std::string wrong = uri;
  // The password is replaced inside the address and the rest is kept, so the two addresses differ
  // in nothing else. The address from NewDatabase must contain the password, because replace
  // throws when the search gives npos.
  wrong.replace(wrong.find(TPgServer::kPassword), std::strlen(TPgServer::kPassword), "N0t-it");
  // The wrong address comes first on purpose. Both runs write to the same name, so the check that
  // no picture exists would mean nothing after the good run.
  for (const std::string& database : {wrong, uri}) {
    const TRunResult r =
        RunProgram(kKestrel, {"window", "main", "--db", database, "--png", dir.File("m.png")});
    if (database == wrong) {
      EXPECT_EQ(r.Status, 1);
      EXPECT_FALSE(std::filesystem::exists(dir.File("m.png")));
      // The message may well name the database it could not open, but the password that was given
      // must not appear in it.
      EXPECT_EQ(r.Err.find("N0t-it"), std::string::npos) << r.Err;
    } else {
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_TRUE(std::filesystem::exists(dir.File("m.png")));
    }
  }
}

// ---- Output and the database ---------------------------------------------------

// A full standard output is an error, not a success.
TEST(Output, WriteErrorsAreErrors) {
  // On Linux each write to /dev/full fails for lack of space. Output this short may sit in a
  // buffer until the end, so the program passes only if it also checks the final flush.
  const TRunResult r = RunProgram(kKestrel, {}, {}, "/dev/full");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "kestrel: cannot write to standard output: No space left on device\n");
}

// No command writes to the database: the file is the same byte for byte.
TEST(Database, NothingIsWritten) {
  TTempDir dir;
  // The bytes are taken before the runs and compared after them, so the check holds whatever the
  // other tests did with the shared file before.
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
  // The statuses are ignored here because the DELETE is meant to fail and only the bytes of the
  // file count. The runs share one database, so a write by any of them shows in the comparison
  // that follows.
  for (const auto& args : runs) RunProgram(kKestrel, Expand(args));
  EXPECT_EQ(ReadFileBytes(Fixture()), before);
  // The query that would write is refused.
  const TRunResult r = RunProgram(kKestrel, Expand(runs.back()));
  // The run repeated here is runs.back(), so the DELETE has to stay last in the list. The
  // unchanged file alone could not tell a refusal from a statement that failed for another reason,
  // and the message can.
  EXPECT_EQ(r.Err, "kestrel: SQL statement would write to the database\n");
}

} // namespace
// Delimited text is read as a table named after the file, with the same
// figures as the database of the same values; malformed text names the file
// and the line, and the user's file is never written over.
TEST(DelimitedText, SummarisedLikeADatabase) {
  // This test stands outside the unnamed namespace, but within the same enclosing one, so it still
  // reaches kKestrel and Fixture.
  TTempDir dir;
  const std::string csv = dir.File("orders.csv");
  // CRLF, a quoted separator and line break, an empty cell as NULL.
  std::ofstream(csv, std::ios::binary)
      << "id,amount,note\r\n1,2,plain\r\n2,4,\"a, \"\"b\"\"\r\nc\"\r\n"
         "3,,none\r\n4,9,x\r\n5,5,y\r\n6,10,z\r\n";
  // No --table is given, because a text file holds a single table. The field must be named since
  // id is numeric as well.
  const TRunResult text = RunProgram(kKestrel, {"--db", csv, "--field", "amount"});
  const TRunResult table =
      RunProgram(kKestrel, {"--db", Fixture(), "--table", "sales", "--field", "amount"});
  ASSERT_EQ(text.Status, 0) << text.Err;
  ASSERT_EQ(table.Status, 0) << table.Err;
  // The same six records (one null) as the fixture's sales: only the name differs.
  EXPECT_EQ(text.Out.substr(text.Out.find('\n')), table.Out.substr(table.Out.find('\n')));
  // The first line is the one that differs, so it is checked alone: orders.csv becomes the table
  // orders, without the folder or the extension. The comparison above starts at the first line end
  // for the same reason.
  EXPECT_EQ(text.Out.substr(0, text.Out.find('\n')), "Table: orders");

  // The third argument is fed to standard input, which "--db -" reads and names stdin. The
  // separator is given as the word tab, and v must be chosen because k is numeric too.
  const TRunResult piped =
      RunProgram(kKestrel, {"--db", "-", "--separator", "tab", "--field", "v", "--format", "json"},
                 "k\tv\n1\t1.5\n2\t2.5\n3\t4\n");
  ASSERT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_NE(piped.Out.find("\"table\": \"stdin\""), std::string::npos) << piped.Out;
  // The comma belongs to the search: without it a count of 30 would match as well. The total of 8
  // is 1.5 + 2.5 + 4.
  EXPECT_NE(piped.Out.find("\"count\": 3,"), std::string::npos) << piped.Out;
  EXPECT_NE(piped.Out.find("\"total\": 8,"), std::string::npos) << piped.Out;

  const std::string bad = dir.File("bad.csv");
  std::ofstream(bad) << "a,b\n1,2\n3,\"4\n";
  const TRunResult malformed = RunProgram(kKestrel, {"--db", bad});
  EXPECT_EQ(malformed.Status, 1);
  EXPECT_EQ(malformed.Err,
            "kestrel: " + bad + ":3: the quoted cell that begins here has no closing quote\n");

  // The file is read back instead of being compared with the literal above, so the check is about
  // this one run. The binary mode keeps the CR LF pairs as they are.
  const std::string before = [&] {
    std::ifstream f(csv, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }();
  // The text file is both the data and the target of the picture. The refusal has to come before
  // the target is opened for writing, as opening it could already empty it.
  const TRunResult over =
      RunProgram(kKestrel, {"plot", "--db", csv, "--field", "amount", "--png", csv});
  EXPECT_EQ(over.Status, 1);
  EXPECT_NE(over.Err.find("it is the database being read"), std::string::npos) << over.Err;
  std::ifstream after(csv, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), before);
}

} // namespace kes::test
