// The whole `kestrel window summary --png` process on a 1,000-row table
// against the bare Qt dialog program (BareDialog.cpp), both started as
// processes in turn, many times. Prints the median wall time of each and
// their ratio (the figure to quote; target: at most 1.15).
//
// Usage: kes_window_process_bench [ROUNDS [KESTREL BARE]] (default: 31
// rounds of the programs of this build)

#include "bench/support/ProcessRun.h"
#include "tests/support/SqliteFixture.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(11, std::atoi(argv[1])) : 31;
  const std::string kestrelPath = argc > 3 ? argv[2] : KES_KESTREL;
  const std::string barePath = argc > 3 ? argv[3] : KES_BARE_DIALOG;
  kes::test::TTempDir dir;
  const std::string db = dir.File("window.sqlite");
  {
    kes::test::TSqliteBuilder b(db);
    b.Exec("CREATE TABLE orders (id INTEGER PRIMARY KEY, amount REAL)");
    b.Insert("orders", 2, 1000, [](std::size_t row, kes::test::TSqlRow& r) {
      r[0] = static_cast<long long>(row + 1);
      r[1] = static_cast<double>((row * 7919) % 1000) + 0.25;
    });
  }
  const std::vector<std::string> kestrel = {
      kestrelPath, "window", "summary",    "--db",  db,      "--table",        "orders",
      "--field",   "amount", "--progress", "never", "--png", dir.File("k.png")};
  const std::vector<std::string> bare = {barePath, dir.File("b.png")};
  const kes::bench::TPair r = kes::bench::Alternate(rounds, kestrel, bare);
  std::printf(
      "kestrel window summary --png: median %.1f ms (processor %.1f ms), peak resident %ld KiB\n",
      r.A * 1e3, r.CpuA * 1e3, r.PeakA);
  std::printf(
      "bare Qt dialog:               median %.1f ms (processor %.1f ms), peak resident %ld KiB\n",
      r.B * 1e3, r.CpuB * 1e3, r.PeakB);
  std::printf("kestrel window summary / bare Qt dialog (median of %d alternating runs): %.2f; "
              "median of the rounds' ratios %.2f; "
              "processor time %.2f (target: at most 1.15)\n",
              rounds, r.A / r.B, r.PairedRatio, r.CpuA / r.CpuB);
  return 0;
}
