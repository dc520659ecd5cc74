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
// Usage: kes_csv_bench [ROUNDS [KESTREL DATAMASH]] (default: 31 rounds of
// this build's kestrel and the datamash on PATH)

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
  return 0;
}
