// Delimited text as the datasets read it: a table over the typed columns
// and a query over the rows loaded into SQLite, which must agree cell for
// cell; the reader's messages; what stays on disk.

#include "platform/db/internal/DelimitedText.h"
#include "platform/db/internal/TemporaryFile.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/db/Delimited.h>
#include <kestrel/platform/db/Fields.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>

using kes::EDatabaseError;
using kes::IsDelimitedText;

namespace {

void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream out(Path, std::ios::binary);
  out << Text;
}

// The dataset's fields and rows as text: "name TYPE, ..." by the field
// classes, and one line per row of "kind:value" cells.
struct TRead {
  std::string Schema;
  std::vector<std::string> Rows;
};

TRead Render(kes::TDataSet& Data) {
  TRead r;
  for (int i = 0; i < Data.FieldCount(); ++i) {
    const kes::TField& f = Data.Fields(i);
    const char* type = dynamic_cast<const kes::TIntegerField*>(&f) ? " INTEGER"
        : dynamic_cast<const kes::TFloatField*>(&f)                ? " REAL"
        : dynamic_cast<const kes::TStringField*>(&f)               ? " TEXT"
                                                                   : " ?";
    r.Schema += (i ? ", " : "") + f.FieldName() + type;
  }
  for (Data.First(); !Data.Eof(); Data.Next()) {
    std::string row;
    for (int i = 0; i < Data.FieldCount(); ++i) {
      const kes::TField& f = Data.Fields(i);
      if (i) row += "|";
      if (f.IsNull()) {
        row += "null";
      } else if (dynamic_cast<const kes::TIntegerField*>(&f)) {
        row += "int:" + f.AsString();
      } else if (dynamic_cast<const kes::TFloatField*>(&f)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "real:%.17g", f.AsFloat());
        row += buf;
      } else {
        row += "text:" + f.AsString();
      }
    }
    r.Rows.push_back(row);
  }
  return r;
}

// TMPDIR of the test's own, so that what stays behind can be seen.
class DelimitedText : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    FOldTmp = old ? old : "";
    FHadTmp = old != nullptr;
    setenv("TMPDIR", FScratch.Path().c_str(), 1);
    FOldMemory = kes::TDataSet::KeptRowsMemory();
  }
  void TearDown() override {
    if (FHadTmp)
      setenv("TMPDIR", FOldTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
    kes::TDataSet::SetKeptRowsMemory(FOldMemory);
  }
  int Leftovers() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(FScratch.Path())) ++n;
    return n;
  }
  std::string Input(const std::string& Name, const std::string& Text) {
    const std::string path = FInputs.File(Name);
    WriteFile(path, Text);
    return path;
  }
  // The table over Path, and a query of all of it, read alike.
  std::pair<TRead, TRead> ReadBoth(const std::string& Path, char Separator = 0) {
    kes::TTable table(nullptr);
    table.SetDatabaseName(Path);
    table.SetTextSeparator(Separator);
    table.Open();
    kes::TQuery query(nullptr);
    query.SetDatabaseName(Path);
    query.SetTextSeparator(Separator);
    std::string quoted = "\"";
    for (const char c : kes::DelimitedTableName(Path))
      quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    query.SQL().Add("SELECT * FROM " + quoted + "\"");
    query.Open();
    EXPECT_EQ(table.RecordCount(), query.RecordCount());
    return {Render(table), Render(query)};
  }

  kes::test::TTempDir FScratch, FInputs;
  std::string FOldTmp;
  bool FHadTmp = false;
  std::size_t FOldMemory = 0;
};

std::string Repeat(const std::string& Text, int Times) {
  std::string out;
  for (int i = 0; i < Times; ++i) out += Text;
  return out;
}

// Quoting, line ends, NULLs and the kinds of columns, read back by a table
// and by a query alike. The long cases cross the reader's 1 MiB blocks.
TEST_F(DelimitedText, CellsAndTypesAlikeForTablesAndQueries) {
  const std::string bigCell(3 << 20, 'q');
  struct TCase {
    const char* Name;
    std::string Text;
    char Separator;
    const char* Schema;
    std::vector<std::string> Rows;
  };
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
      {"MinusZeroIntegerInARealColumn", "v\n-0\n0.5\n", 0, "v REAL", {"real:0", "real:0.5"}},
      {"NotNumbers", "v\ninf\n", 0, "v TEXT", {"text:inf"}},
      {"NanIsText", "v\n1\nnan\n", 0, "v TEXT", {"text:1", "text:nan"}},
      {"HexIsText", "v\n0x10\n", 0, "v TEXT", {"text:0x10"}},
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
      {"CellLongerThanABlock",
       "a,b\n1,\"" + bigCell + "\"\r\n2,x\r\n",
       0,
       "a INTEGER, b TEXT",
       {"int:1|text:" + bigCell, "int:2|text:x"}},
      {"TextColumnTurnsLate",
       "n,t\n" + Repeat("1,2\r\n", 300000) + "3,x\r\n",
       0,
       "n INTEGER, t TEXT",
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto [table, query] = ReadBoth(Input("t.csv", c.Text), c.Separator);
    EXPECT_EQ(table.Schema, c.Schema);
    if (c.Rows.empty() && c.Text.size() > 1000) { // TextColumnTurnsLate
      ASSERT_EQ(table.Rows.size(), 300001u);
      EXPECT_EQ(table.Rows.front(), "int:1|text:2");
      EXPECT_EQ(table.Rows.back(), "int:3|text:x");
    } else {
      EXPECT_EQ(table.Rows, c.Rows);
    }
    EXPECT_EQ(query.Schema, table.Schema);
    EXPECT_EQ(query.Rows, table.Rows);
  }
  EXPECT_EQ(Leftovers(), 0);
}

// Blocks of plain records are read in pieces, on several threads: the
// kinds, values and rows are those of the same records with a quoted cell
// in each, which are read one by one, and the same with CRLF line ends.
// Columns turn to text in one piece or another, a number out of range in
// a column that turns to text is no error, and blank lines, a lone CR and
// a quoted cell end a block's plain part early.
TEST_F(DelimitedText, BlocksReadInPiecesAsInOne) {
  std::mt19937_64 random(5);
  std::string lf, quoted;
  const int rows = 200000;
  for (int i = 0; i < rows; ++i) {
    char x[48] = "";
    const double v = std::ldexp(static_cast<double>(random() >> 11), -40) - 1e6;
    switch (i % 6) {
    case 0: std::snprintf(x, sizeof x, "%.17g", v); break;
    case 1: std::snprintf(x, sizeof x, "%.3f", v); break;
    case 2: std::snprintf(x, sizeof x, "%lld", static_cast<long long>(v)); break;
    case 3: std::snprintf(x, sizeof x, " %.6e", v); break;
    case 4: break;
    default: std::snprintf(x, sizeof x, "%.12g", v / 7); break;
    }
    const std::string late = i == 150001 ? "x" : std::to_string(i % 1000);
    const std::string over = i == 100 ? "1e999" : i == 170003 ? "y" : std::to_string(i);
    const std::string note = "n" + std::to_string(i % 7);
    const std::string head = std::to_string(i) + "," + x + "," + late + "," + over + ",";
    lf += head + (i == 120000 ? "\"" + note + "\"" : note) + (i == 90000 ? "\r" : "\n");
    quoted += head + "\"" + note + "\"\n";
    if (i % 50000 == 49999) lf += "\n";
  }
  const std::string header = "i,x,late,over,note\n";
  std::string crlf;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const auto [pieces, query] = ReadBoth(Input("lf.csv", header + lf));
  const auto [crlfPieces, unused] = ReadBoth(Input("crlf.csv", header + crlf));
  const auto [inOne, unused2] = ReadBoth(Input("quoted.csv", header + quoted));
  EXPECT_EQ(pieces.Schema, "i INTEGER, x REAL, late TEXT, over TEXT, note TEXT");
  EXPECT_EQ(inOne.Schema, pieces.Schema);
  EXPECT_EQ(crlfPieces.Schema, pieces.Schema);
  ASSERT_EQ(pieces.Rows.size(), std::size_t{rows});
  EXPECT_TRUE(pieces.Rows == inOne.Rows);
  EXPECT_TRUE(crlfPieces.Rows == inOne.Rows);
  EXPECT_TRUE(query.Rows == inOne.Rows);
  EXPECT_EQ(pieces.Rows[4], "int:4|null|text:4|text:4|text:n4");
}

// A cell reads as the number from_chars reads from it, to the bit, whichever
// way it is read (the short integers and decimals are read without it).
TEST(DelimitedCells, NumbersAsFromCharsReadsThem) {
  std::mt19937_64 random(11);
  const char* forms[] = {"%.*f", "%.*e", "%.*g", "%.*E"};
  int wrong = 0;
  std::string first; // the first cell read wrong
  struct TExpected {
    bool IsInteger;
    long long Integer;
    double Real;
  };
  std::vector<TExpected> expected;
  std::string text = "i,x\n";
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    if (i % 4 == 0) {
      auto k = static_cast<long long>(random() >> (random() % 64));
      s = std::to_string(random() % 2 ? -k : k);
      if (random() % 9 == 0) s = "00" + s;
    } else {
      const double x = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                                  static_cast<int>(random() % 200) - 100);
      char buf[64];
      std::snprintf(buf, sizeof buf, forms[random() % 4], static_cast<int>(random() % 19), x);
      s = buf;
    }
    const kes::detail::TCellValue v = kes::detail::ClassifyCell(s);
    const char* end = s.data() + s.size();
    long long integer = 0;
    const auto [ie, iec] = std::from_chars(s.data(), end, integer);
    double real = 0;
    const auto [re, rec] = std::from_chars(s.data(), end, real);
    bool bad = false;
    if (iec == std::errc() && ie == end) {
      bad = v.Kind != kes::detail::TCellKind::Integer || v.Integer != integer;
      text += s + ",\n";
      expected.push_back({true, integer, 0});
    } else if (rec == std::errc() && re == end) {
      bad = v.Kind != kes::detail::TCellKind::Real || std::memcmp(&v.Real, &real, 8) != 0;
      text += "," + s + "\n";
      expected.push_back({false, 0, real});
    }
    if (bad && first.empty()) first = s;
    wrong += bad;
  }
  EXPECT_EQ(wrong, 0) << first;

  // The same cells through a table's typed columns, which the open reads.
  kes::test::TTempDir dir;
  const std::string path = dir.File("numbers.csv");
  WriteFile(path, text);
  kes::TTable table(nullptr);
  table.SetDatabaseName(path);
  table.Open();
  const kes::TField& i = table.FieldByName("i");
  const kes::TField& x = table.FieldByName("x");
  ASSERT_NE(dynamic_cast<const kes::TIntegerField*>(&i), nullptr);
  std::size_t row = 0;
  wrong = 0;
  for (table.First(); !table.Eof(); table.Next(), ++row) {
    const TExpected& want = expected[row];
    if (want.IsInteger) {
      wrong += i.IsNull() || i.AsString() != std::to_string(want.Integer);
    } else {
      const double got = x.AsFloat();
      wrong += x.IsNull() || std::memcmp(&got, &want.Real, 8) != 0;
    }
    if (wrong && first.empty()) first = "row " + std::to_string(row);
  }
  EXPECT_EQ(row, expected.size());
  EXPECT_EQ(wrong, 0) << first;
}

// Malformed text is refused with the file, the line and what is wrong, by a
// table and a query alike; a cell quoted in a message is quoted short.
TEST_F(DelimitedText, MalformedTextNamesFileAndLine) {
  std::string wide, wideRow;
  for (int j = 1; j <= 40000; ++j) {
    wide += (j > 1 ? ",c" : "c") + std::to_string(j);
    wideRow += j > 1 ? ",1" : "1";
  }
  const std::string hugeNumber = "1" + std::string(1000000, '0');
  const struct {
    const char* Name;
    std::string Text;
    std::string Message; // after "FILE:"
  } cases[] = {
      {"Empty", "",
       " the file is empty: it holds neither a database nor a header row naming the fields of "
       "delimited text"},
      {"OnlyBlankLines", "\n\r\n", "1: there is no header row naming the fields"},
      {"UnclosedQuote", "a,b\n1,2\n3,\"x\ny\n",
       "3: the quoted cell that begins here has no closing quote"},
      {"UnclosedQuoteAfterCrLines", "a\r1\r\"x\ry\r\n",
       "3: the quoted cell that begins here has no closing quote"},
      {"LineCountedInsideQuotes", "a,b\n\"x\r\ny\rz\",1\n2\n", "5: 1 cell where the header has 2"},
      {"CrlfIsOneLineEnd", "a,b\r\n1,2\r\n\r\n3\r\n", "4: 1 cell where the header has 2"},
      {"CrlfLinesPastSeveralBlocks", "a,b\r\n" + Repeat("1,2\r\n", 600000) + "3\r\n",
       "600002: 1 cell where the header has 2"},
      {"CellCountPastSeveralBlocks", "a,b\n" + Repeat("1,2\n", 600000) + "3\n",
       "600002: 1 cell where the header has 2"},
      {"OverflowPastBlankLines",
       "v\n" + Repeat("1\n", 300000) + "\n\n" + Repeat("2\n", 300000) + "1e999\n" +
           Repeat("3\n", 1000),
       "600004: '1e999' is beyond the range of a floating point number (field 'v')"},
      {"TextAfterQuote", "a\n\"x\"y\n",
       "2: text after the closing quote of a cell (a quote inside a quoted cell is written twice)"},
      {"TooFewCells", "a,b,c\n1,2,3\n4,5\n", "3: 2 cells where the header has 3"},
      {"TooManyCells", "a\n1\n\"x\ny\",2\n", "3: 2 cells where the header has 1"},
      {"Nul", std::string("a\n1\n2\0\n", 7), "3: a NUL byte, which text never has"},
      {"EmptyName", "a,,c\n1,2,3\n", "1: field 2 of the header has no name"},
      {"DuplicateName", "amount,x,Amount\n1,2,3\n",
       "1: the header names field 'Amount' twice (fields 1 and 3)"},
      {"Overflow", "v\n1\n-1e999\n",
       "3: '-1e999' is beyond the range of a floating point number (field 'v')"},
      {"LongCellQuotedShort", "v\n1\n" + hugeNumber + "\n",
       "3: '" + hugeNumber.substr(0, 40) +
           "...' (1000001 bytes) is beyond the range of a floating point number "
           "(field 'v')"},
      {"TooManyFields", wide + "\n" + wideRow + "\n",
       "1: the header names 40000 fields; at most 2000 can be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Input("bad.csv", c.Text);
    for (const bool query : {false, true}) {
      std::unique_ptr<kes::TDBDataSet> data;
      if (query) {
        auto q = std::make_unique<kes::TQuery>(nullptr);
        q->SQL().Add("SELECT * FROM bad");
        data = std::move(q);
      } else {
        data = std::make_unique<kes::TTable>(nullptr);
      }
      data->SetDatabaseName(path);
      try {
        data->Open();
        ADD_FAILURE() << "no exception";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), path + ":" + c.Message);
      }
      EXPECT_FALSE(data->Active());
    }
  }
  EXPECT_EQ(Leftovers(), 0);
}

// Which names are delimited text.
TEST_F(DelimitedText, TellsTextFromDatabases) {
  kes::test::TTempDir dir;
  const std::string db = dir.File("real.db");
  {
    kes::test::TSqliteBuilder b(db);
    b.Exec("CREATE TABLE t (x REAL)");
  }
  WriteFile(dir.File("plain.dat"), "a,b\n1,2\n");
  WriteFile(dir.File("empty.dat"), "");
  WriteFile(dir.File("damaged.db"), "a,b\n1,2\n");
  WriteFile(dir.File("empty.sqlite"), "");
  const std::pair<std::string, bool> cases[] = {
      {"-", true},
      {dir.File("missing.csv"), true},
      {dir.File("MISSING.TSV"), true},
      {dir.File("x.Csv"), true},
      {db, false},
      {dir.File("plain.dat"), true},
      {dir.File("empty.dat"), true},
      {dir.File("damaged.db"), false},
      {dir.File("empty.sqlite"), false},
      {dir.File("missing.db"), false},
      {dir.Path(), false},
      {"postgresql://host/db.csv", false},
      {"postgres://u@h/d", false},
      {"", false},
      {"data.csvx", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(IsDelimitedText(path), expected) << path;
}

// The one table is the file's (any ASCII case, or no name at all); TSV
// splits at tabs; the separator is a property of the closed dataset; and
// the file is never written.
TEST_F(DelimitedText, TableNamesSeparatorsAndFiles) {
  const std::string tsv = Input("sales.2024.TSV", "a\tb\n1,5\t2\n");
  EXPECT_EQ(kes::DelimitedTableName(tsv), "sales.2024");
  EXPECT_EQ(kes::DelimitedTableName(FInputs.File(".csv")), ".csv");
  EXPECT_EQ(kes::DelimitedTableName(FInputs.File("noext")), "noext");
  EXPECT_EQ(kes::DelimitedTableName("-"), "stdin");
  for (const char* name : {"", "sales.2024", "SALES.2024"}) {
    kes::TTable t(nullptr);
    t.SetDatabaseName(tsv);
    t.SetTableName(name);
    t.Open();
    EXPECT_EQ(Render(t).Rows, std::vector<std::string>{"text:1,5|int:2"}) << name;
    EXPECT_THROW(t.SetTextSeparator(';'), EDatabaseError);
  }
  kes::TTable other(nullptr);
  other.SetDatabaseName(tsv);
  other.SetTableName("sales");
  try {
    other.Open();
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Table 'sales' not found in database '" + tsv + "'");
  }
  EXPECT_EQ(ReadBoth(Input("tabs.csv", "a\tb\n1\t2\n"), '\t').first.Schema, "a INTEGER, b INTEGER");
  for (const char sep : {'"', '\n', '\r'}) {
    kes::TTable t(nullptr);
    t.SetDatabaseName(tsv);
    t.SetTextSeparator(sep);
    EXPECT_THROW(t.Open(), EDatabaseError);
  }
  const struct {
    std::string Path;
    std::string Message;
  } unreadable[] = {
      {FInputs.File("missing.csv"),
       "Cannot read '" + FInputs.File("missing.csv") + "': no such file or folder"},
      {FInputs.Path() + "/sub.csv", ""},
  };
  std::filesystem::create_directory(unreadable[1].Path);
  for (const auto& u : unreadable) {
    kes::TTable t(nullptr);
    t.SetDatabaseName(u.Path);
    try {
      t.Open();
      ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(),
                u.Message.empty() ? "Cannot read '" + u.Path + "': it is a folder, not a file"
                                  : u.Message);
    }
  }
  // An endless device is refused at its first bytes, not stored for ever.
  kes::detail::TDelimitedReader zeros(kes::detail::TTextSource::Open("/dev/zero"), ',');
  std::vector<std::string_view> cells;
  try {
    zeros.Next(cells);
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "/dev/zero:1: a NUL byte, which text never has");
  }
  int inputs = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(FInputs.Path()))
    ++inputs;
  EXPECT_EQ(inputs, 3); // the two written and the folder made here
}

// Past the memory bound the columns go to a file that has no name from the
// moment it is made; the values read back are the very ones of the text,
// text columns too, on every pass.
TEST_F(DelimitedText, ColumnsPastTheBoundLiveInAnUnlinkedFile) {
  kes::TDataSet::SetKeptRowsMemory(1 << 20);
  std::string text = "id,amount,note\r\n";
  const int rows = 200000;
  for (int i = 0; i < rows; ++i) {
    char amount[40] = "";
    if (i % 13) std::snprintf(amount, sizeof amount, "%.17g", i * 0.37 - 5000.0);
    text += std::to_string(i) + "," + amount + ",\"n " + std::to_string(i % 7) + "\"\r\n";
  }
  const std::string path = Input("big.csv", text);
  kes::TTable t(nullptr);
  t.SetDatabaseName(path);
  t.Open();
  ASSERT_EQ(t.RecordCount(), rows);
  EXPECT_LE(t.KeptRowsInMemory(), std::size_t{1} << 20);
  EXPECT_EQ(Leftovers(), 0); // nothing named while the rows are kept
  const kes::TField& id = t.FieldByName("id");
  const kes::TField& amount = t.FieldByName("amount");
  const kes::TField& note = t.FieldByName("note");
  for (int pass = 0; pass < 2; ++pass) {
    int i = 0, wrong = 0;
    for (t.FirstReading(amount); !t.Eof(); t.Next(), ++i) {
      const bool null = i % 13 == 0;
      wrong += amount.IsNull() != null || (!null && amount.AsFloat() != i * 0.37 - 5000.0) ||
          id.AsFloat() != i;
      if (pass == 1) wrong += note.AsString() != "n " + std::to_string(i % 7);
    }
    EXPECT_EQ(i, rows);
    EXPECT_EQ(wrong, 0) << "pass " << pass;
    EXPECT_EQ(t.WalkedRecords(), rows);
  }
  EXPECT_LE(t.KeptRowsInMemory(), std::size_t{1} << 20);
  EXPECT_EQ(Leftovers(), 0);
}

// A table told which fields its passes read keeps those alone at the open;
// any other field, numeric or text, is read from the file when first asked
// for, with the same values.
TEST_F(DelimitedText, OnlyTheNamedFieldsKeptAtTheOpen) {
  std::string text = "id,amount,note,qty\n";
  for (int i = 0; i < 100000; ++i)
    text += std::to_string(i) + "," + std::to_string(i) + ".5,n" + std::to_string(i % 3) + "," +
        std::to_string(i % 40) + "\n";
  const std::string path = Input("k.csv", text);
  std::size_t memory[2] = {};
  for (const bool named : {false, true}) {
    kes::TTable t(nullptr);
    t.SetDatabaseName(path);
    if (named) t.SetKeptTextFields({"AMOUNT"});
    t.Open();
    memory[named] = t.KeptRowsInMemory();
    const kes::TField& amount = t.FieldByName("amount");
    int i = 0, wrong = 0;
    for (t.FirstReading(amount); !t.Eof(); t.Next(), ++i) wrong += amount.AsFloat() != i + 0.5;
    for (i = 0, t.First(); !t.Eof(); t.Next(), ++i)
      wrong += t.FieldByName("qty").AsFloat() != i % 40 ||
          t.FieldByName("id").AsString() != std::to_string(i) ||
          t.FieldByName("note").AsString() != "n" + std::to_string(i % 3);
    EXPECT_EQ(i, 100000);
    EXPECT_EQ(wrong, 0) << named;
    EXPECT_NE(dynamic_cast<const kes::TIntegerField*>(&t.FieldByName("qty")), nullptr);
  }
  EXPECT_LT(memory[1] * 2, memory[0]); // one numeric column of three
}

// A text column is read from the file when a field first asks for it; a
// file written since the open is told, not mixed into the rows.
TEST_F(DelimitedText, FileChangedBeforeATextColumnIsRead) {
  const std::string path = Input("c.csv", "n,t\n1,a\n2,b\n");
  kes::TTable t(nullptr);
  t.SetDatabaseName(path);
  t.Open();
  EXPECT_EQ(t.FieldByName("n").AsFloat(), 1);
  WriteFile(path, "n,t\n1,a\n2,b\n3,c\n");
  try {
    (void)t.FieldByName("t").AsString();
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(),
              "Cannot read database '" + path +
                  "': the data changed while it was being read; open it again");
  }
  t.Close();
  t.Open();
  EXPECT_EQ(t.RecordCount(), 3);
}

// Standard input is stored whole from a real pipe, past the pipe's own
// buffer and past the part kept in memory, into a file without a name.
TEST_F(DelimitedText, PipedInputStoredWhole) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string text = "k;v\n";
  for (int i = 0; i < 40000; ++i) text += std::to_string(i) + ";" + std::to_string(i * 2) + "\n";
  ASSERT_GT(text.size(), std::size_t{4} << 16);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n =
          write(ends[1], text.data() + done, std::min<std::size_t>(4096, text.size() - done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(ends[1]);
  });
  const auto source =
      kes::detail::TTextSource::Store(ends[0], "stdin", FScratch.Path(), std::size_t{1} << 16);
  writer.join();
  close(ends[0]);
  EXPECT_EQ(Leftovers(), 0);
  kes::detail::TDelimitedReader reader(source, ';');
  std::vector<std::string_view> cells;
  long long records = 0;
  std::string last;
  for (; reader.Next(cells); cells.clear(), ++records)
    last = std::string(cells[0]) + "," + std::string(cells[1]);
  EXPECT_EQ(records, 40001);
  EXPECT_EQ(last, "39999,79998");
}

// A temporary file has no name from the moment it is made (the named
// fallback is tested in TemporaryFileTest.cpp, with O_TMPFILE refused).
TEST_F(DelimitedText, TemporaryFilesHaveNoName) {
  int error = 0;
  const int fd = kes::detail::OpenTemporaryFile(FScratch.Path(), error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(write(fd, "x", 1), 1);
  EXPECT_EQ(Leftovers(), 0);
  close(fd);
  EXPECT_EQ(kes::detail::OpenTemporaryFile(FScratch.File("none"), error), -1);
  EXPECT_EQ(error, ENOENT);
}

} // namespace
