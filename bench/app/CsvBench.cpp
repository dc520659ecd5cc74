// Loading and summarising a CSV file, against datamash on the same file:
// the 65,535-row, five-column peer table written as CSV, both programs
// started in turn, many times. datamash computes the figures of kestrel's
// summary that it has (count, sum, mean, minimum, maximum, range, sample
// variance and standard deviation, median, mode, sample skewness and
// kurtosis) over the same column. datamash refuses an empty cell as a
// number, so here the analysed column has a value in every row (the peer
// table's 2 % nulls are drawn and dropped, to keep its values). Prints the
// median wall time of each and their ratio (the figure to quote; target:
// at most 1.0).
//
// Then CSV at table speed: kestrel over 2M rows of CSV against kestrel over
// a table of 1M of the same rows (the peer table's rows, twice over in the
// CSV), both summarising amount, as the median of alternated pairs (target:
// at most 2.0), with the peak memory of the CSV run and of one over 4M rows
// (target: at most 64 MiB, and flat in the file's size).
//
// Usage: kes_csv_bench [ROUNDS [KESTREL DATAMASH]] (default: 31 rounds of
// this build's kestrel and the datamash on PATH; the table comparison runs
// a quarter of them, seven at least)

#include "bench/support/PeerTable.h"
#include "bench/support/ProcessRun.h"
#include "tests/support/SqliteFixture.h"

#include <fstream>

namespace {

constexpr int kRows = 65535;

// The rows of the process benchmark's table, as text: %.17g gives every
// double back exactly.
std::string MakeCsv(const kes::test::TTempDir& Dir) {
  const std::string path = Dir.File("orders.csv");
  std::ofstream out(path, std::ios::binary);
  out << "id,customer,quantity,amount,note\n";
  unsigned long long x = 12345;
  auto next = [&] {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(x >> 11) / 9007199254740992.0;
  };
  char amount[32];
  for (int row = 0; row < kRows; ++row) {
    next();
    std::snprintf(amount, sizeof amount, "%.17g", next() * 1000.0);
    out << row + 1 << ",customer " << row % 977 << "," << 1 + row % 40 << "," << amount << ","
        << (row % 3 == 0 ? "express" : "standard") << "\n";
  }
  return path;
}

// The peer table's first Rows rows, Times over, as CSV.
std::string PeerCsv(const kes::test::TTempDir& Dir, const std::string& Name, std::size_t Rows,
                    int Times) {
  const std::string path = Dir.File(Name);
  kes::bench::WritePeerCsv(path, Rows, Times);
  return path;
}

} // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(11, std::atoi(argv[1])) : 31;
  const std::string program = argc > 3 ? argv[2] : KES_KESTREL;
  const std::string datamash = argc > 3 ? argv[3] : "datamash";
  kes::test::TTempDir dir;
  const std::string csv = MakeCsv(dir);
  const std::vector<std::string> kestrel = {program,  "--db",       csv,    "--field",
                                            "amount", "--progress", "never"};
  const std::vector<std::string> reference = {
      datamash, "-t", ",",    "--header-in", "count", "4", "sum",   "4", "mean",   "4",
      "min",    "4",  "max",  "4",           "range", "4", "svar",  "4", "sstdev", "4",
      "median", "4",  "mode", "4",           "sskew", "4", "skurt", "4"};
  // datamash reads its input from standard input.
  const kes::bench::TPair r = kes::bench::Alternate(rounds, kestrel, reference, csv.c_str());
  std::printf(
      "kestrel CSV load and summary: median %.1f ms (processor %.1f ms), peak resident %ld KiB\n",
      r.A * 1e3, r.CpuA * 1e3, r.PeakA);
  std::printf(
      "datamash on the same file:    median %.1f ms (processor %.1f ms), peak resident %ld KiB\n",
      r.B * 1e3, r.CpuB * 1e3, r.PeakB);
  std::printf("kestrel / datamash (median of %d alternating runs): %.2f; median of the rounds' "
              "ratios %.2f; "
              "processor time %.2f (target: at most 1.0)\n",
              rounds, r.A / r.B, r.PairedRatio, r.CpuA / r.CpuB);

  // CSV at table speed.
  constexpr std::size_t kTableRows = 1000000;
  const std::string db = dir.File("orders.db");
  {
    kes::test::TSqliteBuilder b(db);
    b.Exec("CREATE TABLE orders (id INTEGER, customer TEXT, quantity INTEGER, amount REAL, "
           "note TEXT)");
    b.Insert("orders", 5, kTableRows, kes::bench::TPeerRows());
  }
  const std::string csv2 = PeerCsv(dir, "orders2m.csv", kTableRows, 2);
  const auto run = [&](const std::string& Db, bool Table) {
    std::vector<std::string> args = {program,  "--db",       Db,     "--field",
                                     "amount", "--progress", "never"};
    if (Table) args.insert(args.end(), {"--table", "orders"});
    return args;
  };
  const int pairs = std::max(7, rounds / 4);
  const kes::bench::TPair t = kes::bench::Alternate(pairs, run(csv2, false), run(db, true));
  std::printf("kestrel over 2M rows of CSV:      median %.1f ms, peak resident %ld KiB\n",
              t.A * 1e3, t.PeakA);
  std::printf("kestrel over a 1M-row table:      median %.1f ms, peak resident %ld KiB\n",
              t.B * 1e3, t.PeakB);
  std::printf("CSV 2M / table 1M (median of %d alternated pairs): %.2f; median of the pairs' "
              "ratios %.2f (target: at most 2.0)\n",
              pairs, t.A / t.B, t.PairedRatio);
  std::remove(db.c_str());
  std::remove(csv2.c_str());
  const std::string csv4 = PeerCsv(dir, "orders4m.csv", kTableRows, 4);
  const kes::bench::TRun four = kes::bench::Spawn(run(csv4, false));
  std::printf("peak resident memory of a CSV summary: 2M rows %.1f MiB, 4M rows %.1f MiB "
              "(target: at most 64 MiB, flat in the file's size)\n",
              static_cast<double>(t.PeakA) / 1024, static_cast<double>(four.PeakKiB) / 1024);
  std::remove(csv4.c_str());
  return 0;
}
