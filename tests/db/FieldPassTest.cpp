// A pass that reads one field (FirstReading) walks exactly the records of
// First, in the same order and with the same values, whatever indexes the
// table has; after it, First brings every field back.

#include "tests/support/SqliteFixture.h"
#include <kestrel/platform/db/DB.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kes::test {
namespace {

struct TRow {
  bool Null;
  double Value;
  bool operator==(const TRow&) const = default;
};

std::vector<TRow> Walk(TDataSet& ds, const TField& f, bool OneField) {
  std::vector<TRow> out;
  if (OneField)
    ds.FirstReading(f);
  else
    ds.First();
  for (; !ds.Eof(); ds.Next()) out.push_back({f.IsNull(), f.AsFloat()});
  return out;
}

// Rows inserted out of key order, an index on the analysed column (which
// a plain "SELECT amount" would walk in value order), text and nulls.
std::string MakeShop(const TTempDir& Dir, const std::string& Extra) {
  const std::string path = Dir.File("shop.db");
  TSqliteBuilder b(path);
  b.Exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, name TEXT, amount REAL, qty INTEGER)");
  b.Exec("CREATE INDEX by_amount ON sales (amount)");
  if (!Extra.empty()) b.Exec(Extra);
  b.Insert("sales",
           {{7LL, std::string("g"), 3.5, 1LL},
            {2LL, std::string("b"), TSqlValue{}, 2LL},
            {9LL, std::string("i"), -1.0, 3LL},
            {4LL, std::string("d"), 10.25, TSqlValue{}},
            {1LL, std::string("a"), 0.5, 5LL}});
  return path;
}

TEST(FieldPass, SameRecordsInTheSameOrder) {
  struct Case {
    const char* Name;
    const char* Extra; // more schema
    const char* Field;
    bool OneColumn; // the pass reads only that column (the others read null)
  } cases[] = {
      {"real column with an index", "", "amount", true},
      {"integer column", "", "qty", true},
      {"first column", "", "id", true},
      // An index that holds every column and that statistics call small:
      // the full walk takes it (in value order), so the one-field walk
      // keeps to the full statement.
      {"covering index",
       "CREATE INDEX everything ON sales (amount, name, qty); ANALYZE; "
       "INSERT INTO sqlite_stat1 VALUES ('sales', 'everything', '5 1 1 1 sz=2')",
       "amount", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    TTable table(nullptr);
    table.SetDatabaseName(MakeShop(dir, c.Extra));
    table.SetTableName("sales");
    table.Open();
    const TField& f = table.FieldByName(c.Field);
    const std::string firstName = table.FieldByName("name").AsString();
    const std::vector<TRow> full = Walk(table, f, false);
    ASSERT_EQ(full.size(), 5u);
    // Key order starts at 'a'; the index's value order at the null.
    EXPECT_EQ(firstName, c.OneColumn ? "a" : "b");
    table.FirstReading(f);
    EXPECT_EQ(table.FieldByName("name").IsNull(), c.OneColumn);
    const auto steps = table.StepCount();
    EXPECT_EQ(Walk(table, f, true), full);
    EXPECT_EQ(table.StepCount() - steps, 5u); // a pass is still one step per record
    // The next walk of the field reads the values that this one kept.
    EXPECT_EQ(table.KeptValueRecords(), 5);
    EXPECT_EQ(Walk(table, f, true), full);
    EXPECT_EQ(table.StepCount() - steps, 10u);
    table.FirstReading(f);
    EXPECT_TRUE(table.FieldByName("name").IsNull());
    EXPECT_EQ(table.WalkedRecords(), 5);
    EXPECT_EQ(table.RecordCount(), 5);
    // First brings the other fields back.
    table.First();
    EXPECT_EQ(table.FieldByName("name").AsString(), firstName);
    EXPECT_EQ(Walk(table, f, false), full);
  }
}

// A pass reads the column the field stands for, whatever the names: a view
// that swaps the names of its table's columns, one that computes a column
// under the name of another, and aliases in a query. Each field reads the
// same in a one-field pass as in a whole walk.
TEST(FieldPass, RenamedColumns) {
  TTempDir dir;
  const std::string path = dir.File("orders.db");
  {
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE orders (id INTEGER PRIMARY KEY, total REAL, amount INTEGER);"
           "INSERT INTO orders VALUES (1, 10.5, 1), (2, 20.25, 2), (3, NULL, 4), (4, 40, 8);"
           "CREATE VIEW v_orders AS SELECT id, total AS amount, amount AS quantity FROM orders;"
           "CREATE VIEW v_doubled AS SELECT id, amount * 2 AS amount, total FROM orders;"
           "CREATE VIEW v_same AS SELECT * FROM orders");
  }
  const std::vector<TRow> total = {{false, 10.5}, {false, 20.25}, {true, 0}, {false, 40}};
  const std::vector<TRow> amount = {{false, 1}, {false, 2}, {false, 4}, {false, 8}};
  const std::vector<TRow> doubled = {{false, 2}, {false, 4}, {false, 8}, {false, 16}};
  struct Case {
    const char* Name;
    const char* Table; // empty: the query
    const char* Sql;
    const char* Field;
    const std::vector<TRow>& Expected;
  } cases[] = {
      {"view: amount is total", "v_orders", "", "amount", total},
      {"view: quantity is amount", "v_orders", "", "quantity", amount},
      {"view: computed amount", "v_doubled", "", "amount", doubled},
      {"view: total", "v_doubled", "", "total", total},
      {"view of the whole table", "v_same", "", "amount", amount},
      {"table", "orders", "", "amount", amount},
      {"query: swapped aliases", "", "SELECT total AS amount, amount AS total FROM orders",
       "amount", total},
      {"query: alias of a view's column", "", "SELECT quantity AS amount FROM v_orders", "amount",
       amount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TDataSet> ds;
    if (*c.Table) {
      auto t = std::make_unique<TTable>(nullptr);
      t->SetDatabaseName(path);
      t->SetTableName(c.Table);
      ds = std::move(t);
    } else {
      auto q = std::make_unique<TQuery>(nullptr);
      q->SetDatabaseName(path);
      q->SQL().SetText(c.Sql);
      ds = std::move(q);
    }
    ds->Open();
    const TField& f = ds->FieldByName(c.Field);
    EXPECT_EQ(Walk(*ds, f, true), c.Expected);
    EXPECT_EQ(Walk(*ds, f, false), c.Expected);
    EXPECT_EQ(Walk(*ds, f, true), c.Expected);
  }
}

// A query runs its own text: a one-field pass is its ordinary walk.
TEST(FieldPass, QueryWalksItsOwnStatement) {
  TTempDir dir;
  TQuery query(nullptr);
  query.SetDatabaseName(MakeShop(dir, ""));
  query.SQL().Add("SELECT name, amount FROM sales ORDER BY name DESC");
  query.Open();
  const TField& f = query.FieldByName("amount");
  const std::vector<TRow> full = Walk(query, f, false);
  EXPECT_EQ(Walk(query, f, true), full);
  EXPECT_EQ(full.front(), (TRow{false, -1.0}));
  query.First();
  EXPECT_EQ(query.FieldByName("name").AsString(), "i");
}

// A walk of one field that reaches the end keeps its values, and the next
// walk of the field reads them: the same records with the same values, to
// the bit, in memory up to the bound and beyond it from a temporary file,
// for a table and for a query. Where nothing can be kept (a text among the
// numbers, no temporary folder) every walk reads the data.
TEST(FieldPass, LaterWalksReadTheKeptValues) {
  TTempDir dir;
  const std::string db = dir.File("many.db");
  constexpr std::size_t kRows = 100'000; // more than the bound's two chunks hold
  {
    TSqliteBuilder b(db);
    b.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v NUMERIC, w)"); // w keeps a text as text
    b.Insert("t", 3, kRows, [](std::size_t Row, TSqlRow& V) {
      V[0] = static_cast<long long>(Row + 1);
      if (Row % 17 == 3)
        V[1] = TSqlValue{};
      else if (Row % 5 == 0) // an integer beyond 2^53 reads back as itself
        V[1] = (1LL << 60) + static_cast<long long>(Row);
      else
        V[1] = static_cast<double>(Row) / 7.0;
      if (Row == kRows / 2)
        V[2] = std::string("12.5"); // a number as text: read, never kept
      else
        V[2] = static_cast<double>(Row) * 0.25;
    });
  }
  const std::size_t bound = TDataSet::KeptRowsMemory();
  TDataSet::SetKeptRowsMemory(0);
  struct Case {
    const char* Name;
    const char* Sql; // empty: the table
    const char* Field;
    bool Kept;
  } cases[] = {
      {"table", "", "v", true},
      {"query", "SELECT v, id FROM t ORDER BY id DESC", "v", true},
      {"text among the numbers", "", "w", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TDBDataSet> ds;
    if (*c.Sql) {
      auto q = std::make_unique<TQuery>(nullptr);
      q->SQL().Add(c.Sql);
      ds = std::move(q);
    } else {
      auto t = std::make_unique<TTable>(nullptr);
      t->SetTableName("t");
      ds = std::move(t);
    }
    ds->SetDatabaseName(db);
    ds->Open();
    const TField& f = ds->FieldByName(c.Field);
    std::vector<std::string> texts;
    const auto walk = [&](bool Texts) {
      std::vector<std::uint64_t> bits;
      for (ds->FirstReading(f); !ds->Eof(); ds->Next()) {
        const double v = f.AsFloat();
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        bits.push_back(f.IsNull() ? ~0ull : b);
        if (Texts) texts.push_back(f.AsString());
      }
      return bits;
    };
    const std::vector<std::uint64_t> first = walk(true);
    ASSERT_EQ(first.size(), kRows);
    EXPECT_EQ(ds->KeptValueRecords(), c.Kept ? static_cast<long long>(kRows) : -1);
    const std::vector<std::string> firstTexts = std::move(texts);
    texts.clear();
    const auto steps = ds->StepCount();
    EXPECT_EQ(walk(true), first);
    EXPECT_EQ(ds->StepCount() - steps, kRows);
    EXPECT_EQ(ds->WalkedRecords(), static_cast<long long>(kRows));
    if (c.Kept) {
      EXPECT_EQ(texts, firstTexts);
      EXPECT_LE(ds->KeptValuesInMemory(), std::size_t{1} << 20);
      // On a walk of kept values the other fields read null; First brings
      // them back.
      ds->FirstReading(f);
      EXPECT_TRUE(ds->FieldByName("id").IsNull());
      ds->First();
      EXPECT_FALSE(ds->FieldByName("id").IsNull());
    }
  }

  // Without a temporary folder the values beyond the bound cannot be kept.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string saved = tmpdir ? tmpdir : "";
  setenv("TMPDIR", "/nonexistent-kes-folder", 1);
  TTable table(nullptr);
  table.SetDatabaseName(db);
  table.SetTableName("t");
  table.Open();
  const TField& v = table.FieldByName("v");
  const std::vector<TRow> once = Walk(table, v, true);
  EXPECT_EQ(table.KeptValueRecords(), -1);
  EXPECT_EQ(Walk(table, v, true), once);
  if (tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  TDataSet::SetKeptRowsMemory(bound);
}

// A one-field pass stopped half-way leaves nothing behind: the next First
// starts over on the whole records.
TEST(FieldPass, StoppedHalfWay) {
  TTempDir dir;
  TTable table(nullptr);
  table.SetDatabaseName(MakeShop(dir, ""));
  table.SetTableName("sales");
  table.Open();
  const TField& amount = table.FieldByName("amount");
  EXPECT_EQ(table.WalkedRecords(), -1); // none ended yet
  table.FirstReading(amount);
  table.Next();
  EXPECT_TRUE(amount.IsNull());
  table.First();
  EXPECT_EQ(amount.AsFloat(), 0.5);
  EXPECT_EQ(table.FieldByName("qty").AsFloat(), 5);

  // A pass over another field, started in the middle of one.
  table.FirstReading(amount);
  table.Next();
  const TField& qty = table.FieldByName("qty");
  table.FirstReading(qty);
  EXPECT_EQ(qty.AsFloat(), 5);
  EXPECT_TRUE(amount.IsNull());
  table.Next();
  EXPECT_EQ(qty.AsFloat(), 2);
  table.First();
  EXPECT_EQ(amount.AsFloat(), 0.5);
}

} // namespace
} // namespace kes::test
