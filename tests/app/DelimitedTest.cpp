/*
 * Small text files are written to one temporary folder, loaded by LoadDelimitedText into a SQLite
 * database under TMPDIR, and read back from that database with SQLite's own calls, so the loader
 * is not checked through itself. The fixture points TMPDIR at a second folder before each test and
 * counts the loader's folders there. A loaded table owns its folder, so the tests read the
 * database while the table object lives and look for leftovers once it is gone. The last test runs
 * the package's dataset over a loaded table and over a reference table and compares their
 * statistics exactly.
 */
#include "apps/kestrel/Delimited.h"

#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/db/Fields.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using kes::Exception;
using kes::app::IsDelimitedText;
using kes::app::LoadDelimitedText;

namespace {

void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream out(Path, std::ios::binary);
  out << Text;
}

// The table's schema and rows as text: "name TYPE, ..." and one line per row
// of "typeof:value" cells, read with SQLite directly.
struct TLoaded {
  std::string Schema;
  // One string per row in rowid order, with "|" between the cells, as in "int:1|real:2.5|text:a".
  std::vector<std::string> Rows;
};

// Opens the database read-only and runs two queries, one for the columns and one for the rows. The
// table object must outlive the call, because its folder goes with it. A temporary passed straight
// in lasts to the end of the full expression, which is long enough.
TLoaded ReadBack(const kes::app::TDelimitedTable& Table) {
  TLoaded r;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(Table.DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  const std::string info = "SELECT name, type FROM pragma_table_info(?1)";
  sqlite3_prepare_v2(db, info.c_str(), -1, &st, nullptr);
  sqlite3_bind_text(st, 1, Table.TableName().c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW)
    r.Schema += (r.Schema.empty() ? "" : ", ") +
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + " " +
        reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
  sqlite3_finalize(st);
  std::string quoted = "\"";
  // An identifier cannot be bound as a parameter, so the name is quoted by hand with inner quotes
  // doubled. The closing quote is added with the rest of the statement: t becomes "t".
  for (char c : Table.TableName()) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  // SQL promises no row order without ORDER BY. The rowid order is what lets the expected rows be
  // listed in the order of the text's lines.
  const std::string select = "SELECT * FROM " + quoted + "\" ORDER BY rowid";
  EXPECT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i) row += "|";
      // SQLite types each stored value, not just the column, so a NULL in an INTEGER column reads
      // as null and a whole number in a REAL column as real.
      switch (sqlite3_column_type(st, i)) {
      case SQLITE_NULL: row += "null"; break;
      case SQLITE_INTEGER: row += "int:" + std::to_string(sqlite3_column_int64(st, i)); break;
      case SQLITE_FLOAT: {
        char buf[40];
        // Seventeen significant digits tell any two different doubles apart, so a result one bit
        // off fails the comparison. This is why 0.1 is expected as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "real:%.17g", sqlite3_column_double(st, i));
        row += buf;
        break;
      }
      default:
        // The length comes from SQLite rather than from a terminating NUL, so the whole stored
        // cell is compared, line breaks included.
        row += "text:" +
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                        static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
      }
    }
    r.Rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return r;
}

// TMPDIR for the test's own folder, so that what is left behind can be seen.
class TDelimitedFixture : public ::testing::Test {
protected:
  // TMPDIR belongs to the whole process, so its old value is copied into a string before setenv,
  // which may invalidate the pointer getenv returned. FHadTmp keeps an unset variable apart from
  // an empty one, and TearDown needs that to put back exactly what was there.
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    FOldTmp = old ? old : "";
    FHadTmp = old != nullptr;
    setenv("TMPDIR", FScratch.Path().c_str(), 1);
  }
  // Runs after the test body even when an ASSERT ended it early, so later tests get the old TMPDIR
  // back. It also undoes the missing folder that one test sets as TMPDIR at its end.
  void TearDown() override {
    if (FHadTmp)
      setenv("TMPDIR", FOldTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // The loader's folders now under TMPDIR.
  int Leftovers() const {
    // Looks at the top level of the scratch folder and counts names that start with "kestrel-":
    // rfind with position 0 can match nowhere but at the start.
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(FScratch.Path()))
      n += e.path().filename().string().rfind("kestrel-", 0) == 0;
    return n;
  }
  // Writes into FInputs, not the scratch folder, so inputs do not count as leftovers. A second
  // call with the same name replaces the file, which the loops over cases rely on.
  std::string Input(const std::string& Name, const std::string& Text) {
    const std::string path = FInputs.File(Name);
    WriteFile(path, Text);
    return path;
  }

  kes::test::TTempDir FScratch, FInputs;
  std::string FOldTmp;
  bool FHadTmp = false;
};

// Separator 0 leaves the choice to the loader: a comma for t.csv here, a tab for the .TSV file
// further down. Schema and Rows are written as ReadBack returns them.
struct TCase {
  const char* Name;
  const char* Text;
  char Separator;
  const char* Schema;
  std::vector<std::string> Rows;
};

// Quoting, line ends, NULLs and the kinds of columns, read back as stored.
TEST_F(TDelimitedFixture, LoadsCellsAndTypes) {
  // A column is INTEGER when all its values are 64-bit integers, REAL when all are numbers but
  // some are not such integers, and TEXT once one value is no number. In the first case 2.5 makes
  // amount REAL, so -3 comes back as real:-3. A column without values is REAL. Blanks around a
  // number are dropped, yet " 1 " keeps them when another cell makes the column TEXT. An empty
  // cell is NULL, even when quoted.
  const TCase cases[] = {
      {"IntegersRealsText",
       "id,amount,name\n1,2.5,a\n2,-3,b\n",
       0,
       "id INTEGER, amount REAL, name TEXT",
       {"int:1|real:2.5|text:a", "int:2|real:-3|text:b"}},
      {"CrlfAndNoFinalLineEnd",
       "x,y\r\n1,2\r\n3,4",
       0,
       "x INTEGER, y INTEGER",
       {"int:1|int:2", "int:3|int:4"}},
      {"QuotedSeparatorQuoteAndLineBreak",
       "a,b\n\"1,5\",\"say \"\"hi\"\"\"\n\"x\ny\",\"\"\n",
       0,
       "a TEXT, b TEXT",
       {"text:1,5|text:say \"hi\"", "text:x\ny|null"}},
      {"LoneCrLineEnds",
       "x,y\r1,2\r\r3,\"a\rb\"\r",
       0,
       "x INTEGER, y TEXT",
       {"int:1|text:2", "int:3|text:a\rb"}},
      {"QuotedCrlfKept", "a,n\n\"p\r\nq\",1\r\n", 0, "a TEXT, n INTEGER", {"text:p\r\nq|int:1"}},
      {"QuotedNumbersAreNumbers", "v\n\"1.5\"\n\"2\"\n", 0, "v REAL", {"real:1.5", "real:2"}},
      {"EmptyCellsAreNull",
       "a,b,c\n,1,\n2,,\n",
       0,
       "a INTEGER, b INTEGER, c REAL",
       {"null|int:1|null", "int:2|null|null"}},
      {"BlanksAroundNumbersAndNames",
       " a , b\n 1 ,\t2.5 \n",
       0,
       "a INTEGER, b REAL",
       {"int:1|real:2.5"}},
      {"TextColumnKeepsCellsAsTheyAre", "t\n 1 \nx\n", 0, "t TEXT", {"text: 1 ", "text:x"}},
      {"NumberForms",
       "v\n+7\n.5\n-1.5e3\n5.\n1E-2\n",
       0,
       "v REAL",
       {"real:7", "real:0.5", "real:-1500", "real:5", "real:0.01"}},
      {"NotNumbers", "v\ninf\n", 0, "v TEXT", {"text:inf"}},
      {"NanIsText", "v\n1\nnan\n", 0, "v TEXT", {"text:1", "text:nan"}},
      {"HexIsText", "v\n0x10\n", 0, "v TEXT", {"text:0x10"}},
      {"DecimalCommaIsText", "v\n\"1,5\"\n", 0, "v TEXT", {"text:1,5"}},
      {"SecondSignIsText", "v\n+-1\n", 0, "v TEXT", {"text:+-1"}},
      {"IntegerBeyond64BitsIsReal",
       "v\n1\n99999999999999999999\n",
       0,
       "v REAL",
       {"real:1", "real:1e+20"}},
      {"Int64Limits",
       "v\n9223372036854775807\n-9223372036854775808\n",
       0,
       "v INTEGER",
       {"int:9223372036854775807", "int:-9223372036854775808"}},
      {"UnderflowIsTheNearestDouble",
       "v\n1e-400\n4.9e-324\n",
       0,
       "v REAL",
       {"real:0", "real:4.9406564584124654e-324"}},
      {"CorrectlyRounded",
       "v\n0.1\n2.2250738585072011e-308\n",
       0,
       "v REAL",
       {"real:0.10000000000000001", "real:2.2250738585072009e-308"}},
      {"OverflowInATextColumnIsText", "v\n1e999\nabc\n", 0, "v TEXT", {"text:1e999", "text:abc"}},
      {"NoValuesIsNumeric", "a,b\n,1\n", 0, "a REAL, b INTEGER", {"null|int:1"}},
      {"HeaderOnly", "a,b\n", 0, "a REAL, b REAL", {}},
      {"BlankLinesSkipped", "\n\na\n1\n\n\r\n2\n\n", 0, "a INTEGER", {"int:1", "int:2"}},
      {"ByteOrderMark", "\xEF\xBB\xBFid\n1\n", 0, "id INTEGER", {"int:1"}},
      {"QuoteInsideUnquotedCell", "a\n12\"\n", 0, "a TEXT", {"text:12\""}},
      {"Semicolons", "a;b\n1,5;2\n", ';', "a TEXT, b INTEGER", {"text:1,5|int:2"}},
      {"OddNamesQuoted",
       "\"we\"\"ird\",select,\"a b\"\n1,2,3\n",
       0,
       "we\"ird INTEGER, select INTEGER, a b INTEGER",
       {"int:1|int:2|int:3"}},
      {"TrailingSeparatorIsAnEmptyCell", "a,b\n1,\n", 0, "a INTEGER, b REAL", {"int:1|null"}},
  };
  // Each turn overwrites t.csv and destroys its table at the end of the body. The read-back
  // therefore happens while the database exists, and the leftover count after the loop covers all
  // the cases.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto table = LoadDelimitedText(Input("t.csv", c.Text), c.Separator);
    EXPECT_EQ(table->TableName(), "t");
    const TLoaded loaded = ReadBack(*table);
    EXPECT_EQ(loaded.Schema, c.Schema);
    EXPECT_EQ(loaded.Rows, c.Rows);
    EXPECT_EQ(table->RowCount(), static_cast<long long>(c.Rows.size()));
  }
  EXPECT_EQ(Leftovers(), 0);
}

// Malformed text is refused with the file, the line and what is wrong, and
// leaves no folder behind.
TEST_F(TDelimitedFixture, MalformedTextNamesFileAndLine) {
  const struct {
    const char* Name;
    std::string Text;
    const char* Message; // after "FILE:"
  } cases[] = {
      {"Empty", "", "1: there is no header row naming the fields"},
      {"OnlyBlankLines", "\n\r\n", "1: there is no header row naming the fields"},
      {"UnclosedQuote", "a,b\n1,2\n3,\"x\ny\n",
       "3: the quoted cell that begins here has no closing quote"},
      {"UnclosedQuoteAfterCrLines", "a\r1\r\"x\ry\r\n",
       "3: the quoted cell that begins here has no closing quote"},
      {"LineCountedInsideQuotes", "a,b\n\"x\r\ny\rz\",1\n2\n", "5: 1 cell where the header has 2"},
      {"TextAfterQuote", "a\n\"x\"y\n",
       "2: text after the closing quote of a cell (a quote inside a quoted cell is written twice)"},
      {"TooFewCells", "a,b,c\n1,2,3\n4,5\n", "3: 2 cells where the header has 3"},
      {"TooManyCells", "a\n1\n\"x\ny\",2\n", "3: 2 cells where the header has 1"},
      {"OneCell", "a,b\n1\n", "2: 1 cell where the header has 2"},
      {"Nul", std::string("a\n1\n2\0\n", 7), "3: a NUL byte, which text never has"},
      {"EmptyName", "a,,c\n1,2,3\n", "1: field 2 of the header has no name"},
      {"BlankName", "a, \n1,2\n", "1: field 2 of the header has no name"},
      {"DuplicateName", "amount,x,Amount\n1,2,3\n",
       "1: the header names field 'Amount' twice (fields 1 and 3)"},
      {"Overflow", "v\n1\n-1e999\n",
       "3: '-1e999' is beyond the range of a floating point number (field 'v')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Input("bad.csv", c.Text);
    try {
      LoadDelimitedText(path, 0);
      // ADD_FAILURE records the failure without throwing or returning, so the remaining cases
      // still run.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), path + ":" + c.Message);
    }
  }
  EXPECT_EQ(Leftovers(), 0);
}

// Which --db names are delimited text.
TEST_F(TDelimitedFixture, TellsTextFromDatabases) {
  kes::test::TTempDir dir;
  const std::string db = dir.File("real.db");
  {
    // The inner scope ends the builder before IsDelimitedText looks at the file.
    kes::test::TSqliteBuilder b(db);
    b.Exec("CREATE TABLE t (x REAL)");
  }
  // The .dat ending says nothing about the format, so the answer for these two files must come
  // from their content.
  WriteFile(dir.File("plain.dat"), "a,b\n1,2\n");
  WriteFile(dir.File("empty.dat"), "");
  // A .csv or .tsv ending in any case is enough, even for a file that does not exist. A server
  // address is refused although it ends in .csv, and so are a folder, an empty name and a missing
  // file with another ending. An existing empty file counts as text.
  const std::pair<std::string, bool> cases[] = {
      {"-", true},
      {dir.File("missing.csv"), true},
      {dir.File("MISSING.TSV"), true},
      {dir.File("x.Csv"), true},
      {db, false},
      {dir.File("plain.dat"), true},
      {dir.File("empty.dat"), true},
      {dir.File("missing.db"), false},
      {dir.Path(), false},
      {"postgresql://host/db.csv", false},
      {"postgres://u@h/d", false},
      {"", false},
      {"data.csvx", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(IsDelimitedText(path), expected) << path;
}

// The table is named after the file; TSV files split at tabs; the folder
// goes with the table, and nothing is written beside the user's file.
TEST_F(TDelimitedFixture, NamesSeparatorsAndCleanup) {
  // Just the last extension is dropped, which leaves "sales.2024". The upper-case ending still
  // selects tabs, so 1,5 stays one cell and, being no number, makes its column TEXT.
  const std::string tsv = Input("sales.2024.TSV", "a\tb\n1,5\t2\n");
  std::string database;
  {
    const auto table = LoadDelimitedText(tsv, 0);
    EXPECT_EQ(table->TableName(), "sales.2024");
    EXPECT_EQ(ReadBack(*table).Rows, std::vector<std::string>{"text:1,5|int:2"});
    // Copied out so that the path can be checked after the table, and its folder with it, is gone.
    database = table->DatabasePath();
    EXPECT_EQ(database.rfind(FScratch.Path() + "/kestrel-", 0), 0u) << database;
    EXPECT_EQ(Leftovers(), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(database));
  EXPECT_EQ(Leftovers(), 0);
  // Counted before the calls below add more input files. At this point the TSV file is the sole
  // entry, so a journal or database written beside it would raise the count.
  int inputs = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(FInputs.Path()))
    ++inputs;
  EXPECT_EQ(inputs, 1);

  // With nothing before the extension, the whole file name becomes the table's name. The unnamed
  // table is destroyed at the end of the statement, and its folder with it.
  EXPECT_EQ(LoadDelimitedText(Input(".csv", "a\n1\n"), 0)->TableName(), ".csv");
  EXPECT_EQ(LoadDelimitedText(Input("noext", "a\n1\n"), 0)->TableName(), "noext");
  // A separator given by the caller overrides the comma that the .csv ending would select.
  EXPECT_EQ(ReadBack(*LoadDelimitedText(Input("tabs.csv", "a\tb\n1\t2\n"), '\t')).Schema,
            "a INTEGER, b INTEGER");

  // A quote and the line ends already have a meaning in the format, so none of them is accepted as
  // a separator, even for a file that loads well otherwise.
  for (const char sep : {'"', '\n', '\r'}) EXPECT_THROW(LoadDelimitedText(tsv, sep), Exception);
  try {
    LoadDelimitedText(FInputs.File("missing.csv"), 0);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Cannot read '" + FInputs.File("missing.csv") + "': No such file or directory");
  }
  try {
    LoadDelimitedText(FInputs.Path(), 0);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot read '" + FInputs.Path() + "': it is a folder, not a file");
  }
  try {
    LoadDelimitedText("/dev/zero", 0); // endless: refused at its first bytes
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "/dev/zero:1: a NUL byte, which text never has");
  }
  // Comes last because every later load in this test would fail too. The input is one that loaded
  // above, so the missing folder is what makes it throw.
  setenv("TMPDIR", FInputs.File("no-such-folder").c_str(), 1);
  EXPECT_THROW(LoadDelimitedText(tsv, 0), Exception);
}

// Set in the forked child alone; in the test process itself it stays null.
kes::app::TDelimitedTable* gNeverDestroyed = nullptr;

// The folder goes when the database cannot be written, and at exit() for a
// table never destroyed.
TEST_F(TDelimitedFixture, FolderGoesOnFailureAndAtExit) {
  std::string wide, row;
  // Builds a header "c1,c2,...,c2001" and a matching row of ones, so the text is well formed and
  // the failure comes from SQLite when the table is created.
  for (int j = 1; j <= 2001; ++j) { // beyond SQLite's columns of a table
    wide += (j > 1 ? ",c" : "c") + std::to_string(j);
    row += j > 1 ? ",1" : "1";
  }
  const std::string path = Input("wide.csv", wide + "\n" + row + "\n");
  try {
    LoadDelimitedText(path, 0);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot load '" + path + "': too many columns on wide");
  }
  EXPECT_EQ(Leftovers(), 0);

  const std::string small = Input("small.csv", "a\n1\n");
  // The exit path needs a process that really ends. The child has its own copy of memory but
  // shares the file system, so the parent can see what the child left.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto table = LoadDelimitedText(small, 0);
    const bool made = std::filesystem::exists(table->DatabasePath());
    gNeverDestroyed = table.release(); // reachable, so no leak to a leak checker
    // std::exit runs the exit handlers but no destructors of local or heap objects, so neither the
    // released table nor the child's copy of the fixture cleans up. Status 3 tells a database that
    // was never made from a cleanup that failed.
    std::exit(made ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Leftovers(), 0);
}

// "-" reads standard input, to its end, as the table "stdin".
TEST_F(TDelimitedFixture, StandardInput) {
  const std::string path = Input("in.txt", "v;w\n1;2\n3;4\n");
  // Keeps the real standard input under another descriptor, since dup2 below closes descriptor 0
  // when it puts the file there. It is restored on both ways out, or later tests would read from
  // this file.
  const int saved = dup(0);
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  dup2(fd, 0);
  close(fd);
  std::unique_ptr<kes::app::TDelimitedTable> table;
  try {
    table = LoadDelimitedText("-", ';');
  } catch (...) {
    dup2(saved, 0);
    close(saved);
    throw;
  }
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(table->TableName(), "stdin");
  EXPECT_EQ(ReadBack(*table).Rows, (std::vector<std::string>{"int:1|int:2", "int:3|int:4"}));
}

// The loaded table reads through the package's own dataset as numeric
// fields of the right classes, with the very doubles of a table written
// with them directly: the same statistics to the last bit.
TEST_F(TDelimitedFixture, StatisticsOverTheLoadedTable) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  std::string text = "id,amount,note\n";
  // An entry without a value stands for an empty cell in the text and for NULL in the reference
  // table.
  std::vector<std::optional<double>> amounts;
  for (int i = 1; i <= 3000; ++i) {
    char cell[40] = "";
    amounts.emplace_back();
    // Every 17th cell stays empty: 3000 / 17 is 176, which leaves 2824 values for the count
    // checked at the end.
    if (i % 17 != 0) {
      // Scaling every third value down mixes magnitudes up to a million with ones up to a
      // thousandth, so a double off by a little or a different order of adding is likely to show
      // in the sums.
      amounts.back() = value(random) * (i % 3 == 0 ? 1e-9 : 1.0);
      std::snprintf(cell, sizeof cell, "%.17g", *amounts.back());
    }
    text += std::to_string(i) + "," + cell + ",\"n, " + std::to_string(i % 5) + "\"\r\n";
  }
  const auto table = LoadDelimitedText(Input("orders.csv", text), 0);
  ASSERT_EQ(table->TableName(), "orders");
  kes::test::TTempDir dir;
  const std::string reference = dir.File("reference.db");
  {
    kes::test::TSqliteBuilder b(reference);
    b.Exec("CREATE TABLE orders (id INTEGER, amount REAL, note TEXT)");
    // The builder's row starts at 0 while the text's i starts at 1, so row + 1 gives the same id
    // and note: row 0 is id 1 with the note "n, 1". The doubles are handed over directly and never
    // pass through text.
    b.Insert("orders", 3, amounts.size(), [&](std::size_t row, kes::test::TSqlRow& r) {
      r[0] = static_cast<long long>(row + 1);
      if (amounts[row])
        r[1] = *amounts[row];
      else
        r[1] = std::monostate{};
      r[2] = "n, " + std::to_string((row + 1) % 5);
    });
  }
  // Declared after the loaded table, so both datasets are destroyed before the table removes the
  // database that one of them has open.
  kes::TKestrelTable csv(nullptr), direct(nullptr);
  for (auto& [stats, db] :
       {std::pair{&csv, table->DatabasePath()}, std::pair{&direct, reference}}) {
    stats->SetDatabaseName(db);
    stats->SetTableName("orders");
    stats->SetStatFieldName("amount");
    stats->SetShowCalcProgress(kes::TBoolPlus::Never);
    stats->Open();
  }
  // FieldByName returns a reference. Casting its address gives null for a wrong class instead of
  // throwing, so the check fails as an ordinary expectation.
  EXPECT_NE(dynamic_cast<kes::TIntegerField*>(&csv.FieldByName("id")), nullptr);
  EXPECT_NE(dynamic_cast<kes::TFloatField*>(&csv.FieldByName("amount")), nullptr);
  // Compared with EXPECT_EQ rather than a tolerance: both datasets should see identical doubles in
  // the same order, so even rounding has to agree.
  EXPECT_EQ(csv.GetdsDataCount(), direct.GetdsDataCount());
  EXPECT_EQ(csv.GetdsDataCount(), 3000 - 3000 / 17);
  EXPECT_EQ(csv.GetdsTotal(), direct.GetdsTotal());
  EXPECT_EQ(csv.GetdsMean(), direct.GetdsMean());
  EXPECT_EQ(csv.GetdsVariance(), direct.GetdsVariance());
  EXPECT_EQ(csv.GetdsMedian(), direct.GetdsMedian());
}

} // namespace
