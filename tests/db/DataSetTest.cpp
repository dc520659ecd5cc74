#include "tests/db/Passes.h"
#include "tests/support/Messages.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace kes {
namespace {

using test::ExpectThrowMessage;
using test::MakeValuesDatabase;
using test::OpenTable;
using test::ReadPass;
using test::Record;
using test::TSqliteBuilder;
using test::TTempDir;

const std::vector<std::optional<double>> kValues = {1.5, std::nullopt, 3, std::nullopt, -2};

// Navigation visits every record in order, nulls included; Eof comes after
// a step past the last record and stays, and each pass adds its record
// count to StepCount.
TEST(DataSetNavigation, PassesNullsAndEof) {
  TTempDir dir;
  TTable table(nullptr);
  OpenTable(table, MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues), "sales");
  TField& amount = table.FieldByName("amount");

  // Open lands on the first record without counting a step.
  EXPECT_EQ(table.StepCount(), 0u);
  EXPECT_FALSE(table.Eof());
  EXPECT_EQ(amount.AsFloat(), 1.5);

  const std::vector<Record> expected = {
      {false, 1.5}, {true, 0}, {false, 3}, {true, 0}, {false, -2}};
  EXPECT_EQ(ReadPass(table, "amount"), expected);
  EXPECT_EQ(table.StepCount(), 5u);
  EXPECT_EQ(table.RecordCount(), 5);

  // At the end of data a field reads as null; Next stays at the end rather
  // than starting over.
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(amount.IsNull());
  EXPECT_EQ(amount.AsFloat(), 0);
  EXPECT_EQ(amount.AsString(), "");
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.StepCount(), 5u);

  // First runs the statement again.
  EXPECT_EQ(ReadPass(table, "amount"), expected);
  EXPECT_EQ(table.StepCount(), 10u);

  // A pass stopped half-way and restarted reads from the top.
  table.First();
  table.Next();
  table.Next();
  EXPECT_EQ(amount.AsFloat(), 3);
  table.First();
  EXPECT_EQ(amount.AsFloat(), 1.5);
}

// An empty table is at its end at once, after Open and after First.
TEST(DataSetNavigation, EmptyTable) {
  TTempDir dir;
  TTable table(nullptr);
  OpenTable(table, MakeValuesDatabase(dir, "e.db", "sales", "amount REAL", {}), "sales");
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(table.FieldCount(), 1);
  EXPECT_TRUE(table.FieldByName("amount").IsNull());
  table.First();
  EXPECT_TRUE(table.Eof());
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.StepCount(), 0u);
}

// An open reads one state of the data: rows that another connection
// commits meanwhile (in WAL mode, where it can) show neither in the passes
// nor in the count until the dataset is opened again. In rollback-journal
// mode the open dataset's shared lock keeps the writer from committing.
TEST(DataSetNavigation, OneStatePerOpen) {
  for (const bool wal : {true, false}) {
    SCOPED_TRACE(wal ? "WAL" : "rollback journal");
    TTempDir dir;
    const std::string path = MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues);
    if (wal) TSqliteBuilder(path).Exec("PRAGMA journal_mode=WAL");
    TTable table(nullptr);
    OpenTable(table, path, "sales");
    EXPECT_EQ(ReadPass(table, "amount").size(), 5u); // ends at the end of data

    TSqliteBuilder writer(path);
    if (wal) {
      writer.Exec("INSERT INTO sales VALUES (10), (NULL)");
    } else {
      EXPECT_THROW(writer.Exec("INSERT INTO sales VALUES (10), (NULL)"), std::runtime_error);
    }
    EXPECT_EQ(ReadPass(table, "amount").size(), 5u);
    EXPECT_EQ(table.RecordCount(), 5);
    table.Close();
    if (!wal) writer.Exec("INSERT INTO sales VALUES (10), (NULL)");
    writer.Close();
    table.Open();
    EXPECT_EQ(table.RecordCount(), 7);
    EXPECT_EQ(ReadPass(table, "amount").size(), 7u);
  }
}

struct CountCase {
  const char* Name;
  const char* Sql;
  int Count;
};

// The count matches the records a query yields, whatever its shape:
// ORDER BY and LIMIT, closing semicolons and comments, and statements that
// cannot be a subquery.
TEST(DataSetNavigation, QueryRecordCount) {
  const CountCase cases[] = {
      {"all", "SELECT * FROM sales", 5},
      {"limit", "SELECT amount FROM sales ORDER BY amount DESC LIMIT 3", 3},
      {"offset", "SELECT amount FROM sales LIMIT 10 OFFSET 4", 1},
      {"nulls", "SELECT amount FROM sales WHERE amount IS NULL", 2},
      {"semicolons", "SELECT * FROM sales;;\n", 5},
      {"line comment", "SELECT * FROM sales -- every row", 5},
      {"comment after semicolon", "SELECT * FROM sales; -- every row", 5},
      {"with", "WITH x AS (SELECT amount FROM sales) SELECT * FROM x LIMIT 2", 2},
      {"values", "VALUES (1), (2), (3), (4)", 4},
      {"pragma", "PRAGMA table_info(sales)", 1},
      {"aggregate", "SELECT count(*) AS n FROM sales", 1},
      {"none", "SELECT * FROM sales WHERE 0", 0},
  };
  TTempDir dir;
  const std::string path = MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TQuery query(nullptr);
    query.SetDatabaseName(path);
    query.SQL().SetText(c.Sql);
    query.Open();
    EXPECT_EQ(query.RecordCount(), c.Count);
    int seen = 0;
    for (query.First(); !query.Eof(); query.Next()) ++seen;
    EXPECT_EQ(seen, c.Count);
    EXPECT_EQ(query.RecordCount(), c.Count);
  }
}

// The records of a pass, every field of each as text.
std::vector<std::vector<std::string>> ReadRows(TDataSet& Ds, bool FromFirst = true) {
  std::vector<std::vector<std::string>> rows;
  if (FromFirst) Ds.First();
  for (; !Ds.Eof(); Ds.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < Ds.FieldCount(); ++i) row.push_back(Ds.Fields(i).AsString());
    rows.push_back(std::move(row));
  }
  return rows;
}

// A query that is a plain scan of one table and calls no function runs
// again for every pass, as a table does, and keeps no rows; any other keeps
// them. Either way two passes and the count agree.
TEST(DataSetNavigation, QueriesThatProvablyRepeat) {
  TTempDir dir;
  const std::string path = dir.File("q.db");
  {
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, x REAL, note TEXT); CREATE TABLE u (y REAL);"
           "INSERT INTO u VALUES (1), (2); CREATE VIEW v AS SELECT x, random() AS r FROM t");
    b.Insert("t", 3, 300, [](std::size_t row, test::TSqlRow& v) {
      v = {static_cast<long long>(row + 1), row * 0.5, "n" + std::to_string(row)};
    });
  }
  const struct {
    const char* Sql;
    bool Repeats;
    int Count;
  } cases[] = {
      {"SELECT * FROM t", true, 300},
      {"SELECT x, note FROM t WHERE x > 10 LIMIT 50", true, 50},
      {"select * from T -- a comment", true, 300},
      {"SELECT * FROM t ORDER BY random()", false, 300},
      {"SELECT * FROM t WHERE random() % 2 = 0", false, -1},
      {"SELECT x FROM v", false, 300},
      {"SELECT x FROM t, u", false, 600},
      {"SELECT x FROM t ORDER BY note", false, 300},
      {"SELECT x FROM t WHERE id > 5", false, 295},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQuery query(nullptr);
    query.SetDatabaseName(path);
    query.SQL().SetText(c.Sql);
    query.Open();
    const std::vector<Record> first = ReadPass(query, "x");
    EXPECT_EQ(ReadPass(query, "x"), first);
    EXPECT_EQ(query.RecordCount(), static_cast<int>(first.size()));
    if (c.Count >= 0) {
      EXPECT_EQ(query.RecordCount(), c.Count);
    }
    EXPECT_EQ(query.KeptRowsInMemory() == 0, c.Repeats);
  }

  // Such a query's one-field pass reads the one column, as a table's does,
  // and the same values as a walk of every field.
  TQuery query(nullptr);
  query.SetDatabaseName(path);
  query.SQL().SetText("SELECT note, x AS amount FROM t WHERE x > 10 LIMIT 50");
  query.Open();
  const std::vector<Record> full = ReadPass(query, "amount");
  const TField& amount = query.FieldByName("amount");
  std::vector<Record> one;
  query.FirstReading(amount);
  EXPECT_TRUE(query.FieldByName("note").IsNull());
  for (; !query.Eof(); query.Next()) one.push_back({amount.IsNull(), amount.AsFloat()});
  EXPECT_EQ(one, full);
  query.First();
  EXPECT_EQ(query.FieldByName("note").AsString(), "n21");
}

// A statement whose rows differ at every run (ORDER BY random()) runs once
// per open: every pass, a one-field pass, the walk from the open and the
// count see the same rows in the same order, whichever comes first and
// even when the count comes in the middle of a walk.
TEST(DataSetNavigation, OneSetOfRowsPerOpen) {
  TTempDir dir;
  const std::string path = dir.File("r.db");
  {
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, x REAL, note TEXT)");
    b.Insert("t", 3, 200, [](std::size_t row, test::TSqlRow& v) {
      v = {static_cast<long long>(row + 1),
           row % 17 == 3 ? test::TSqlValue{} : test::TSqlValue{row * 0.25},
           "n" + std::to_string(row)};
    });
  }
  const char* const sql = "SELECT x, id, note FROM t ORDER BY random()";
  for (const char* order : {"passes first", "count first", "count in the walk from the open",
                            "count in a pass", "one-field pass first"}) {
    SCOPED_TRACE(order);
    TQuery query(nullptr);
    query.SetDatabaseName(path);
    query.SQL().SetText(sql);
    query.Open();
    const std::string order_ = order;
    if (order_ == "count first") {
      EXPECT_EQ(query.RecordCount(), 200);
    }
    if (order_ == "count in the walk from the open" || order_ == "count in a pass") {
      if (order_ == "count in a pass") query.First();
      // Five records on, the count reads the rest; the walk stays where it was.
      for (int i = 0; i < 5; ++i) query.Next();
      const std::string here = query.FieldByName("note").AsString();
      EXPECT_EQ(query.RecordCount(), 200);
      EXPECT_EQ(query.FieldByName("note").AsString(), here);
      const auto rest = ReadRows(query, false);
      EXPECT_EQ(rest.size(), 195u);
      const auto all = ReadRows(query);
      ASSERT_EQ(all.size(), 200u);
      EXPECT_EQ(all[5][2], here);
      EXPECT_EQ(std::vector(all.begin() + 5, all.end()), rest);
    }
    std::vector<Record> oneField;
    if (order_ == "one-field pass first") {
      TField& x = query.FieldByName("x");
      query.FirstReading(x);
      for (; !query.Eof(); query.Next()) oneField.push_back({x.IsNull(), x.AsFloat()});
    }
    const auto first = ReadRows(query);
    ASSERT_EQ(first.size(), 200u);
    EXPECT_EQ(ReadRows(query), first);
    EXPECT_EQ(query.RecordCount(), 200);
    if (!oneField.empty()) {
      EXPECT_EQ(oneField, ReadPass(query, "x"));
    }
    std::set<std::string> notes;
    for (const auto& row : first) notes.insert(row[2]);
    EXPECT_EQ(notes.size(), 200u); // every row once
    // Values keep their storage class: integers read as integers, nulls as
    // nulls.
    EXPECT_EQ(query.FieldByName("id").AsString().find('.'), std::string::npos);

    // A new open runs the statement again: another order (200! of them).
    query.Close();
    query.Open();
    EXPECT_NE(ReadRows(query), first);
  }
}

// Open files of this process that lie in Folder.
int FilesOpenIn(const std::string& Folder) {
  int n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (!error && target.rfind(Folder + "/", 0) == 0) ++n;
  }
  return n;
}

// Where the rows repeat (a table of the file) the passes read the file
// again, and where they need not (a query that calls a function, a view)
// the rows are kept, in
// memory up to KeptRowsMemory() and beyond it in a temporary file of
// TMPDIR that no one else can open and that goes with the dataset, never
// beside the database; either way every pass reads the same.
TEST(DataSetNavigation, KeptRowsBeyondTheMemoryBound) {
  TTempDir dir, temporary;
  const std::string path = dir.File("big.db");
  constexpr std::size_t kRows = 20000;
  {
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE t (x REAL, pad TEXT)");
    b.Insert("t", 2, kRows, [](std::size_t row, test::TSqlRow& v) {
      v = {static_cast<double>(row % 1000) / 8,
           std::string(300, static_cast<char>('a' + row % 26))};
    });
  }
  const std::size_t previous = TDataSet::KeptRowsMemory();
  EXPECT_EQ(previous, std::size_t{16} << 20);
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string previousTmpdir = tmpdir ? tmpdir : "";
  setenv("TMPDIR", temporary.Path().c_str(), 1);
  struct Restore {
    std::size_t Bytes;
    std::string Tmpdir;
    ~Restore() {
      TDataSet::SetKeptRowsMemory(Bytes);
      if (Tmpdir.empty())
        unsetenv("TMPDIR");
      else
        setenv("TMPDIR", Tmpdir.c_str(), 1);
    }
  } restore{previous, previousTmpdir};

  TTable table(nullptr);
  OpenTable(table, path, "t");
  const std::vector<Record> expected = ReadPass(table, "x");
  ASSERT_EQ(expected.size(), kRows);
  table.Close();

  // What an open query holds once it has been read: the count, two
  // passes, and a walk of every field.
  const auto held = [&](int& TemporaryFiles) {
    TQuery query(nullptr);
    query.SetDatabaseName(path);
    query.SQL().SetText("SELECT x, pad FROM t WHERE length(pad) > 0");
    query.Open();
    EXPECT_EQ(query.RecordCount(), static_cast<int>(kRows));
    EXPECT_EQ(ReadPass(query, "x"), expected);
    EXPECT_EQ(ReadPass(query, "x"), expected);
    std::size_t padded = 0;
    for (query.First(); !query.Eof(); query.Next())
      padded += query.FieldByName("pad").AsString().size();
    EXPECT_EQ(padded, kRows * 300);
    TemporaryFiles = FilesOpenIn(temporary.Path());
    return query.KeptRowsInMemory();
  };
  // Some 6 MB of rows: over the bound they take two chunks of memory, and
  // a file that goes with the dataset; within it, all of their size and no
  // file.
  int files = -1;
  for (const std::size_t bound : {std::size_t{64} << 10, std::size_t{1} << 20}) {
    SCOPED_TRACE(bound);
    TDataSet::SetKeptRowsMemory(bound);
    // The chunk being filled and the one read back, at least.
    EXPECT_LE(held(files), std::max(bound, std::size_t{512} << 10));
    EXPECT_EQ(files, 1);
    EXPECT_EQ(FilesOpenIn(temporary.Path()), 0);
  }
  TDataSet::SetKeptRowsMemory(previous);
  EXPECT_GT(held(files), std::size_t{6} << 20);
  EXPECT_EQ(files, 0);
  // A table reads its file again and keeps nothing.
  table.Open();
  EXPECT_EQ(ReadPass(table, "x"), expected);
  EXPECT_EQ(table.KeptRowsInMemory(), 0u);
  table.Close();
  for (const auto* folder : {&dir, &temporary}) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder->Path()))
      names.insert(entry.path().filename().string());
    EXPECT_EQ(names, folder == &dir ? std::set<std::string>{"big.db"} : std::set<std::string>{});
  }
}

// ORDER BY gives the record order of a query.
TEST(DataSetNavigation, QueryOrder) {
  TTempDir dir;
  TQuery query(nullptr);
  query.SetDatabaseName(MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues));
  query.SQL().Add("SELECT amount FROM sales");
  query.SQL().Add("ORDER BY amount DESC");
  query.Open();
  const std::vector<Record> expected = {
      {false, 3}, {false, 1.5}, {false, -2}, {true, 0}, {true, 0}};
  EXPECT_EQ(ReadPass(query, "amount"), expected);
}

// Fields are found by name in any case, listed in column order, and a name
// that is not there fails with its name.
TEST(DataSetFields, NamesAndLookup) {
  TTempDir dir;
  TSqliteBuilder builder(dir.File("f.db"));
  builder.Exec("CREATE TABLE t (Zeta REAL, alpha INTEGER, Mid TEXT)");
  builder.Close();
  TTable table(nullptr);
  OpenTable(table, dir.File("f.db"), "t");

  TStringList names;
  names.Add("left over");
  table.GetFieldNames(names);
  TStringList expected;
  expected.SetText("Zeta\nalpha\nMid\n");
  EXPECT_EQ(names, expected);

  EXPECT_EQ(&table.FieldByName("ALPHA"), &table.Fields(1));
  EXPECT_EQ(table.FindField("nope"), nullptr);
  ExpectThrowMessage<EDatabaseError>([&] { table.FieldByName("nope"); }, "Field 'nope' not found");
  ExpectThrowMessage<EListError>([&] { table.Fields(3); }, "List index out of bounds (3)");
  ExpectThrowMessage<EListError>([&] { table.Fields(-1); }, "List index out of bounds (-1)");
}

// Everything that needs data raises on a closed dataset, before the first
// open and after a close.
TEST(DataSetFields, ClosedDatasetRaises) {
  TTempDir dir;
  const std::string path = MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues);
  TTable table(nullptr);
  table.SetDatabaseName(path);
  table.SetTableName("sales");
  TStringList names;
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"First", [&] { table.First(); }},
      {"Next", [&] { table.Next(); }},
      {"Eof", [&] { (void)table.Eof(); }},
      {"RecordCount", [&] { (void)table.RecordCount(); }},
      {"GetFieldNames", [&] { table.GetFieldNames(names); }},
      {"FieldCount", [&] { (void)table.FieldCount(); }},
      {"Fields", [&] { table.Fields(0); }},
      {"FieldByName", [&] { table.FieldByName("amount"); }},
      {"FindField", [&] { table.FindField("amount"); }},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, operation] : operations) {
      SCOPED_TRACE(name);
      ExpectThrowMessage<EDatabaseError>(operation,
                                         "Cannot perform this operation on a closed dataset");
    }
    EXPECT_FALSE(table.Active());
    table.Open();
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 5);
    table.SetActive(true); // already open: nothing happens
    EXPECT_EQ(table.StepCount(), 0u);
    table.Close();
    table.Close();
  }
}

// DisableControls and EnableControls nest; extra enables do not go below
// zero.
TEST(DataSetFields, ControlsNest) {
  TTempDir dir;
  TTable table(nullptr);
  EXPECT_FALSE(table.ControlsDisabled());
  table.DisableControls();
  table.DisableControls();
  table.EnableControls();
  EXPECT_TRUE(table.ControlsDisabled());
  table.EnableControls();
  EXPECT_FALSE(table.ControlsDisabled());
  table.EnableControls();
  table.DisableControls();
  EXPECT_TRUE(table.ControlsDisabled());
}

// Source properties change only on a closed dataset; setting the same value
// is no change. SQL lines edited while open take effect at the next open.
TEST(DataSetFields, SettersOnAnOpenDataset) {
  TTempDir dir;
  const std::string path = MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues);
  TTable table(nullptr);
  OpenTable(table, path, "sales");
  table.SetDatabaseName(path);
  table.SetTableName("sales");
  const std::string open = "Cannot perform this operation on an open dataset";
  ExpectThrowMessage<EDatabaseError>([&] { table.SetTableName("other"); }, open);
  ExpectThrowMessage<EDatabaseError>([&] { table.SetDatabaseName(dir.File("x.db")); }, open);
  EXPECT_EQ(table.TableName(), "sales");
  EXPECT_EQ(table.DatabaseName(), path);
  table.Close();
  table.SetTableName("other");
  EXPECT_EQ(table.TableName(), "other");

  TQuery query(nullptr);
  query.SetDatabaseName(path);
  query.SQL().Add("SELECT amount FROM sales");
  query.Open();
  query.SQL().SetText("SELECT amount FROM sales LIMIT 1");
  EXPECT_EQ(query.RecordCount(), 5);
  query.Close();
  query.Open();
  EXPECT_EQ(query.RecordCount(), 1);
}

// An open dataset holds a read lock only while it is inside a pass, and
// closing or destroying it lets writers in again.
TEST(DataSetFields, CloseAndDestructionRelease) {
  TTempDir dir;
  const std::string path = MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues);
  TSqliteBuilder writer(path);
  {
    TTable table(nullptr);
    OpenTable(table, path, "sales"); // on the first record, mid-statement
    EXPECT_THROW(writer.Exec("INSERT INTO sales VALUES (1)"), std::runtime_error);
  }
  writer.Exec("INSERT INTO sales VALUES (1)");
  TQuery query(nullptr);
  query.SetDatabaseName(path);
  query.SQL().Add("SELECT * FROM sales");
  query.Open();
  EXPECT_THROW(writer.Exec("INSERT INTO sales VALUES (2)"), std::runtime_error);
  query.Close();
  writer.Exec("INSERT INTO sales VALUES (2)");
}

struct ErrorCase {
  const char* Name;
  std::function<std::unique_ptr<TDBDataSet>(const TTempDir&)> Make;
  std::string Message; // "%DIR%" stands for the temporary folder
};

std::unique_ptr<TDBDataSet> Table(const std::string& path, const std::string& name) {
  auto table = std::make_unique<TTable>(nullptr);
  table->SetDatabaseName(path);
  table->SetTableName(name);
  return table;
}

std::unique_ptr<TDBDataSet> Query(const std::string& path, const std::string& sql) {
  auto query = std::make_unique<TQuery>(nullptr);
  query->SetDatabaseName(path);
  query->SQL().SetText(sql);
  return query;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// Every way an open can fail is an EDatabaseError that says what to put
// right, and leaves the dataset closed.
TEST(DataSetErrors, OpenFailures) {
  const char* const kParameters =
      "SQL statement has parameters (such as ? or $1); write the values into the statement itself";
  const auto db = [](const TTempDir& d) { return d.File("v.db"); };
  const ErrorCase cases[] = {
      {"no database name", [](const TTempDir&) { return Table("", "sales"); },
       "DatabaseName is empty"},
      {"missing file", [](const TTempDir& d) { return Table(d.File("none.db"), "sales"); },
       "Cannot open database '%DIR%/none.db': no such file or folder"},
      {"folder", [](const TTempDir& d) { return Table(d.Path(), "sales"); },
       "Cannot open database '%DIR%': it is a folder, not a file"},
      {"not a database", [](const TTempDir& d) { return Table(d.File("junk.db"), "sales"); },
       "Cannot open database '%DIR%/junk.db': file is not a database"},
      {"query on not a database",
       [](const TTempDir& d) { return Query(d.File("junk.db"), "SELECT 1"); },
       "Cannot open database '%DIR%/junk.db': file is not a database"},
      {"no table name", [&](const TTempDir& d) { return Table(db(d), ""); }, "TableName is empty"},
      {"missing table", [&](const TTempDir& d) { return Table(db(d), "nope"); },
       "Table 'nope' not found in database '%DIR%/v.db'"},
      {"empty file has no tables",
       [](const TTempDir& d) { return Table(d.File("empty.db"), "sales"); },
       "Table 'sales' not found in database '%DIR%/empty.db'"},
      {"broken view", [&](const TTempDir& d) { return Table(db(d), "broken"); },
       "Cannot open table 'broken': no such table: main.gone"},
      {"sql error", [&](const TTempDir& d) { return Query(db(d), "SELECT nope FROM sales"); },
       "SQL error: no such column: nope"},
      {"query of a missing table",
       [&](const TTempDir& d) { return Query(db(d), "SELECT * FROM nope"); },
       "SQL error: no such table: nope"},
      {"syntax", [&](const TTempDir& d) { return Query(db(d), "SELEC * FROM sales"); },
       "SQL error: near \"SELEC\": syntax error"},
      {"run-time error",
       [&](const TTempDir& d) { return Query(db(d), "SELECT abs(-9223372036854775807 - 1)"); },
       "SQL error: integer overflow"},
      {"no SQL lines", [&](const TTempDir& d) { return Query(db(d), ""); }, "SQL text is empty"},
      {"blank SQL lines", [&](const TTempDir& d) { return Query(db(d), "  \n\t\n"); },
       "SQL text is empty"},
      {"comment only", [&](const TTempDir& d) { return Query(db(d), "-- nothing\n/* here */"); },
       "SQL text is empty"},
      {"two statements", [&](const TTempDir& d) { return Query(db(d), "SELECT 1; SELECT 2"); },
       "SQL text holds more than one statement"},
      {"hidden write",
       [&](const TTempDir& d) { return Query(db(d), "SELECT 1;\nDELETE FROM sales"); },
       "SQL text holds more than one statement"},
      {"delete", [&](const TTempDir& d) { return Query(db(d), "DELETE FROM sales"); },
       "SQL statement would write to the database"},
      {"insert returning",
       [&](const TTempDir& d) {
         return Query(db(d), "INSERT INTO sales VALUES (1) RETURNING amount");
       },
       "SQL statement would write to the database"},
      {"vacuum into",
       [&](const TTempDir& d) { return Query(db(d), "VACUUM INTO '" + d.File("copy.db") + "'"); },
       "SQL statement would write to the database"},
      {"no result set", [&](const TTempDir& d) { return Query(db(d), "BEGIN"); },
       "SQL statement returns no result set"},
      {"parameter ?",
       [&](const TTempDir& d) { return Query(db(d), "SELECT * FROM sales WHERE amount > ?"); },
       kParameters},
      {"parameter ?1", [&](const TTempDir& d) { return Query(db(d), "SELECT ?1"); }, kParameters},
      {"parameter :name",
       [&](const TTempDir& d) { return Query(db(d), "SELECT :low, amount FROM sales"); },
       kParameters},
      {"parameter @name", [&](const TTempDir& d) { return Query(db(d), "SELECT @low"); },
       kParameters},
      {"parameter $1",
       [&](const TTempDir& d) { return Query(db(d), "SELECT * FROM sales LIMIT $1"); },
       kParameters},
      {"parameter in a write",
       [&](const TTempDir& d) { return Query(db(d), "DELETE FROM sales WHERE amount = ?"); },
       "SQL statement would write to the database"},
  };
  TTempDir dir;
  MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues);
  {
    TSqliteBuilder builder(dir.File("v.db"));
    builder.Exec("CREATE VIEW broken AS SELECT * FROM gone");
  }
  std::ofstream(dir.File("junk.db")) << std::string(4096, 'x');
  std::ofstream(dir.File("empty.db")).flush();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto ds = c.Make(dir);
    ExpectThrowMessage<EDatabaseError>([&] { ds->Open(); },
                                       Replace(c.Message, "%DIR%", dir.Path()));
    EXPECT_FALSE(ds->Active());
  }
  // Nothing was written: no copy made, no table changed, no stray files.
  EXPECT_FALSE(std::filesystem::exists(dir.File("copy.db")));
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"empty.db", "junk.db", "v.db"}));
  auto count = Query(dir.File("v.db"), "SELECT * FROM sales");
  count->Open();
  EXPECT_EQ(count->RecordCount(), 5);
}

// A dataset whose open failed opens once the fault is put right.
TEST(DataSetErrors, OpenAfterAFailure) {
  TTempDir dir;
  const std::string path = MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues);
  TTable table(nullptr);
  table.SetDatabaseName(path);
  table.SetTableName("nope");
  EXPECT_THROW(table.Open(), EDatabaseError);
  table.SetTableName("sales");
  table.Open();
  EXPECT_EQ(table.RecordCount(), 5);
}

// Runs Body as an unprivileged user (nobody) in a child process when we are
// root, who reads every file, and returns what it returned; as anyone else,
// runs it here.
std::string AsUnprivilegedUser(const std::function<std::string()>& Body) {
  if (geteuid() != 0) return Body();
  int ends[2];
  if (pipe(ends) != 0) return "<no pipe>";
  const pid_t child = fork();
  if (child < 0) return "<no child process>";
  if (child == 0) {
    close(ends[0]);
    std::string result = "<cannot drop root>";
    if (setgid(65534) == 0 && setuid(65534) == 0) result = Body();
    (void)!write(ends[1], result.data(), result.size());
    _exit(0);
  }
  close(ends[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += "<child failed>";
  return result;
}

// A file the user may not read is named with SQLite's reason.
TEST(DataSetErrors, UnreadableFile) {
  TTempDir dir;
  const std::string path = MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues);
  std::filesystem::permissions(path, std::filesystem::perms::none);
  // The other user may enter the folder; only the file is closed to them.
  std::filesystem::permissions(
      dir.Path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
      std::filesystem::perm_options::add);
  const std::string error = AsUnprivilegedUser([&] {
    return test::MessageOf<EDatabaseError>([&] {
      TTable table(nullptr);
      table.SetDatabaseName(path);
      table.SetTableName("sales");
      table.Open();
    });
  });
  EXPECT_EQ(error, "Cannot open database '" + path + "': permission denied");
}

// An error in the middle of a pass stops it with SQLite's text and leaves
// the dataset at its end.
TEST(DataSetErrors, ErrorDuringAPass) {
  TTempDir dir;
  TQuery query(nullptr);
  query.SetDatabaseName(MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", {1, 2, 3, 4}));
  query.SQL().Add(
      "SELECT CASE WHEN amount > 2 THEN abs(-9223372036854775807 - 1) ELSE amount END AS v");
  query.SQL().Add("FROM sales");
  query.Open();
  query.Next();
  ExpectThrowMessage<EDatabaseError>([&] { query.Next(); }, "SQL error: integer overflow");
  EXPECT_TRUE(query.Eof());
  EXPECT_TRUE(query.Active());
  query.First(); // a new pass starts cleanly
  EXPECT_EQ(query.FieldByName("v").AsFloat(), 1);
}

// Timeout interrupts a pass that does not end, the dataset stays open at
// its end, and the next pass has its whole time again; it is set only on a
// closed dataset.
TEST(DataSetErrors, TimeoutOfAPass) {
  TTempDir dir;
  TQuery query(nullptr);
  query.SetDatabaseName(MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", {1, 2}));
  // The first record at once, the next never.
  query.SQL().Add("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r)");
  query.SQL().Add("SELECT i AS v FROM r WHERE i = 1 OR i < 0");
  EXPECT_EQ(query.Timeout(), 0);
  query.SetTimeout(1);
  query.Open();
  ExpectThrowMessage<EDatabaseError>([&] { query.SetTimeout(2); },
                                     "Cannot perform this operation on an open dataset");
  EXPECT_EQ(query.FieldByName("v").AsFloat(), 1);
  const std::string timedOut = "Cannot read database '" + dir.File("v.db") +
      "': the statement ran longer than the timeout of 1 second";
  ExpectThrowMessage<EDatabaseError>([&] { query.Next(); }, timedOut);
  EXPECT_TRUE(query.Eof());
  EXPECT_TRUE(query.Active());
  query.First();
  EXPECT_EQ(query.FieldByName("v").AsFloat(), 1);
  ExpectThrowMessage<EDatabaseError>([&] { query.Next(); }, timedOut);
  // Without one, a statement that ends is read to its end.
  query.Close();
  query.SetTimeout(0);
  query.SQL().SetText("SELECT amount FROM sales");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 2);
}

// A file damaged past its first pages opens, and the pass and the count
// that reach the damage say so.
TEST(DataSetErrors, DamagedFile) {
  TTempDir dir;
  const std::string path = dir.File("d.db");
  {
    TSqliteBuilder builder(path);
    builder.Exec("CREATE TABLE t (a REAL, pad TEXT)");
    builder.Insert("t", 2, 5000, [](std::size_t row, test::TSqlRow& values) {
      values = {static_cast<double>(row), std::string(100, 'p')};
    });
  }
  std::string bytes = test::ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 4096u * 24);
  bytes.replace(4096 * 20, 4096 * 3, std::string(4096 * 3, '\xff'));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  TTable table(nullptr);
  OpenTable(table, path, "t");
  const std::string damaged =
      "Cannot read database '" + path + "': database disk image is malformed";
  ExpectThrowMessage<EDatabaseError>([&] { ReadPass(table, "a"); }, damaged);
  EXPECT_TRUE(table.Eof());
  ExpectThrowMessage<EDatabaseError>([&] { (void)table.RecordCount(); }, damaged);
}

// A table name is an identifier, quoted: quotes and semicolons in it name
// that table and run nothing else.
TEST(DataSetSafety, HostileTableNames) {
  const std::string names[] = {"a\"b", "x; DROP TABLE sales", "sales\" --", "y'z", "[w]"};
  TTempDir dir;
  const std::string path = dir.File("n.db");
  {
    TSqliteBuilder builder(path);
    builder.Exec("CREATE TABLE sales (amount REAL); INSERT INTO sales VALUES (1), (2)");
    for (std::size_t i = 0; i < std::size(names); ++i) {
      builder.Exec("CREATE TABLE " + test::QuoteIdentifier(names[i]) + " (amount REAL)");
      builder.Insert(names[i], {{static_cast<double>(100 + i)}});
    }
  }
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    TTable table(nullptr);
    OpenTable(table, path, names[i]);
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(ReadPass(table, "amount"),
              (std::vector<Record>{{false, 100.0 + static_cast<double>(i)}}));
  }
  TTable missing(nullptr);
  missing.SetDatabaseName(path);
  missing.SetTableName("sales\"");
  ExpectThrowMessage<EDatabaseError>([&] { missing.Open(); },
                                     "Table 'sales\"' not found in database '" + path + "'");
  TTable sales(nullptr);
  OpenTable(sales, path, "sales");
  EXPECT_EQ(sales.RecordCount(), 2);
}

// Opening, reading, counting and closing leave the database file exactly as
// it was, and make no journal or other file beside it.
TEST(DataSetSafety, FileUnchanged) {
  TTempDir dir;
  const std::string path = MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", kValues);
  const std::string before = test::ReadFileBytes(path);
  const auto mtime = std::filesystem::last_write_time(path);
  {
    TTable table(nullptr);
    OpenTable(table, path, "sales");
    ReadPass(table, "amount");
    (void)table.RecordCount();
    TQuery query(nullptr);
    query.SetDatabaseName(path);
    query.SQL().Add("SELECT amount * 2 AS twice FROM sales ORDER BY 1");
    query.Open();
    ReadPass(query, "twice");
    (void)query.RecordCount();
    query.SQL().SetText("INSERT INTO sales VALUES (9) RETURNING amount");
    query.Close();
    EXPECT_THROW(query.Open(), EDatabaseError);
    table.Close();
  }
  EXPECT_EQ(test::ReadFileBytes(path), before);
  EXPECT_EQ(std::filesystem::last_write_time(path), mtime);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"v.db"});
}

// A DatabaseName is a file path even where SQLite would read a URI or an
// in-memory database.
TEST(DataSetSafety, NamesAreFilePaths) {
  TTempDir dir;
  MakeValuesDatabase(dir, "file:data.db", "sales", "amount REAL", kValues);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  struct Restore {
    std::filesystem::path Path;
    ~Restore() { std::filesystem::current_path(Path); }
  } restore{cwd};

  TTable table(nullptr);
  OpenTable(table, "file:data.db", "sales"); // as a URI this would name "data.db"
  EXPECT_EQ(table.RecordCount(), 5);

  TTable memory(nullptr);
  memory.SetDatabaseName(":memory:");
  memory.SetTableName("sales");
  ExpectThrowMessage<EDatabaseError>([&] { memory.Open(); },
                                     "Cannot open database ':memory:': no such file or folder");
}

} // namespace
} // namespace kes
