// The whole `kestrel summary` process against the bare two-pass C program,
// as a user meets them: both started as processes on the peer table
// (bench/support/PeerTable.h: 65,535 rows, five columns, the analysed
// column REAL with 2 % nulls), in turn, many times, so that both see the
// same machine. Prints the median wall time of each, their ratio (the
// figure to quote; target: at most 1.5) and the peak resident memory of
// each process.
//
// Usage: kes_process_bench [ROUNDS [KESTREL BARE]] (default: 31 rounds of
// the programs of this build)

#include "bench/support/PeerTable.h"
#include "bench/support/ProcessRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace kes::bench;
  const int rounds = argc > 1 ? std::max(11, std::atoi(argv[1])) : 31;
  const std::string kestrelPath = argc > 3 ? argv[2] : KES_KESTREL;
  const std::string barePath = argc > 3 ? argv[3] : KES_BARE;
  kes::test::TTempDir dir;
  const std::string db = dir.File("bench.sqlite");
  {
    kes::test::TSqliteBuilder b(db);
    b.Exec("CREATE TABLE orders (id INTEGER PRIMARY KEY, customer TEXT, quantity INTEGER, "
           "amount REAL, note TEXT)");
    b.Insert("orders", 5, kPeerRows, TPeerRows());
  }
  const std::vector<std::string> kestrel = {kestrelPath,  "summary", "--db",    db,
                                            "--table",    "orders",  "--field", "amount",
                                            "--progress", "never"};
  const std::vector<std::string> bare = {barePath, db, "orders", "amount"};
  const TPair r = Alternate(rounds, kestrel, bare);
  std::printf("kestrel summary: median %.1f ms, peak resident %ld KiB\n", r.A * 1e3, r.PeakA);
  std::printf("bare two passes: median %.1f ms, peak resident %ld KiB\n", r.B * 1e3, r.PeakB);
  std::printf("kestrel summary / bare two passes (median of %d alternating runs): %.2f; median of "
              "the rounds' ratios %.2f (target: at most 1.5)\n",
              rounds, r.A / r.B, r.PairedRatio);
  return 0;
}
