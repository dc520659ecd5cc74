// Every row of the performance table of the README: a whole `kestrel`
// process against its floor (or against another kestrel run), both started
// as a user starts them, in alternated pairs, so that both of a pair see the
// same moment of the machine. A row's figure is the median of its pairs'
// ratios of wall time; beside it the ratio of the two programs' median
// processor times (user and system), which a busy machine moves less, and
// the medians of their wall times.
//
//   summary --table     against two bare SQLite passes over the column,
//                       opened without the connection's mutex as the
//                       datasets open it (BarePasses.c)
//   summary --sql       "SELECT * FROM orders" against --table
//   five --field        five fields of one table against one of them
//   CSV, 2 N rows       against the table of N rows (and its peak memory)
//   server --table      against the bare binary libpq reader of the column
//                       (BareServerPasses.c), on the tests' own server
//   window --png        of 1,000 rows against a bare Qt dialog saved as PNG
//
// The tables are the peer table's rows (bench/support/PeerTable.h) at N
// rows; the five-field table holds five REAL columns of such values.
//
// Usage: kes_floors_bench [--rows N] [--pairs P] [--no-server] [--only TEXT]
//   (default: 1,000,000 rows, 7 pairs; --only: the rows whose name holds
//   TEXT). The 10M-row figures are made by hand with --rows 10000000.

#include "bench/support/PeerTable.h"
#include "bench/support/ProcessRun.h"
#include "tests/support/PostgresFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kes::bench::Alternate;
using kes::bench::TPair;
using TArgs = std::vector<std::string>;

// Rows whose name holds this text (--only), or all.
std::string gOnly;

bool Wanted(const char* Row) { return gOnly.empty() || std::strstr(Row, gOnly.c_str()); }

void Report(const char* Row, int Pairs, const TArgs& A, const TArgs& B) {
  if (!Wanted(Row)) return;
  const TPair R = Alternate(Pairs, A, B);
  std::printf("| %s | %.2f | %.2f | %.1f / %.1f ms | %ld / %ld KiB |\n", Row, R.PairedRatio,
              R.CpuA / R.CpuB, R.A * 1e3, R.B * 1e3, R.PeakA, R.PeakB);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  std::size_t rows = 1'000'000;
  int pairs = 7;
  bool server = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
      rows = static_cast<std::size_t>(std::atoll(argv[++i]));
    else if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
      pairs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--no-server") == 0)
      server = false;
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
      gOnly = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: kes_floors_bench [--rows N] [--pairs P] [--no-server] [--only TEXT]\n");
      return 2;
    }
  }
  rows = std::max<std::size_t>(rows, 10);
  kes::test::TTempDir dir;
  const std::string db = dir.File("orders.sqlite");
  {
    kes::test::TSqliteBuilder b(db);
    b.Exec("CREATE TABLE orders (id INTEGER PRIMARY KEY, customer TEXT, quantity INTEGER, "
           "amount REAL, note TEXT)");
    b.Insert("orders", 5, rows, kes::bench::TPeerRows());
    b.Exec("CREATE TABLE five (a REAL, b REAL, c REAL, d REAL, e REAL)");
    b.Exec("INSERT INTO five SELECT amount, amount * 2, amount + 1, quantity, id FROM orders");
    b.Exec("CREATE TABLE small (id INTEGER PRIMARY KEY, amount REAL)");
    b.Insert("small", 2, 1000, [](std::size_t row, kes::test::TSqlRow& r) {
      r[0] = static_cast<long long>(row + 1);
      r[1] = static_cast<double>((row * 7919) % 1000) + 0.25;
    });
  }
  const char* const csvRow = "CSV of 2 N rows / table of N rows (A's peak: the CSV's memory)";
  const std::string csv = dir.File("orders.csv");
  if (Wanted(csvRow)) kes::bench::WritePeerCsv(csv, 2 * rows);

  const TArgs never = {"--progress", "never"};
  auto kestrel = [&](TArgs Args) {
    Args.insert(Args.begin(), {KES_KESTREL, "summary", "--db"});
    Args.insert(Args.end(), never.begin(), never.end());
    return Args;
  };
  const TArgs table = kestrel({db, "--table", "orders", "--field", "amount"});
  std::printf("%zu rows, the median of %d alternated pairs each\n\n", rows, pairs);
  std::printf("| path | ratio | CPU ratio | medians (A / B) | peak resident (A / B) |\n"
              "|---|---|---|---|---|\n");
  Report("summary --table / two bare SQLite passes without mutexes", pairs, table,
         {KES_BARE, db, "orders", "amount"});
  Report("summary --sql \"SELECT * FROM orders\" / --table", pairs,
         kestrel({db, "--sql", "SELECT * FROM orders", "--field", "amount"}), table);
  Report("five --field / one --field", pairs,
         kestrel({db, "--table", "five", "--field", "a", "--field", "b", "--field", "c", "--field",
                  "d", "--field", "e"}),
         kestrel({db, "--table", "five", "--field", "a"}));
  Report(csvRow, pairs, kestrel({csv, "--field", "amount"}), table);
  const char* const serverRow = "server summary --table / bare binary one-column libpq reader";
  if (server && Wanted(serverRow)) {
    std::unique_ptr<kes::test::TPgServer> pg;
    try {
      pg = std::make_unique<kes::test::TPgServer>();
    } catch (const std::exception& e) {
      std::printf("no PostgreSQL server, nothing measured of it: %s\n", e.what());
      return 0;
    }
    const std::string uri = pg->NewDatabase();
    {
      kes::test::TPgBuilder builder(uri);
      builder.Exec("CREATE TABLE orders (id int4 PRIMARY KEY, customer text, quantity int4, "
                   "amount float8, note text)");
      builder.Insert("orders", 5, rows, kes::bench::TPeerRows());
      builder.Exec("VACUUM ANALYZE orders");
    }
    Report(serverRow, pairs, kestrel({uri, "--table", "orders", "--field", "amount"}),
           {KES_BARE_SERVER, uri, "orders", "amount"});
  }
  Report("window summary --png (1,000 rows) / bare Qt dialog saved as PNG", pairs,
         {KES_KESTREL, "window", "summary", "--db", db, "--table", "small", "--field", "amount",
          "--progress", "never", "--png", dir.File("k.png")},
         {KES_BARE_DIALOG, dir.File("b.png")});
  return 0;
}
