// The whole `kestrel summary` process over a PostgreSQL server against the
// bare two-pass libpq program (BareServerPasses.c: one float8 column, in
// binary, through a cursor, twice), as a user meets them: both started as
// processes on a 65,535-row, five-column table (the analysed column float8
// with 2 % nulls), in turn, many times, so that both see the same machine
// and server. Prints the median wall time of each, their ratio (the figure
// to quote; target: at most 1.3) and the peak resident memory of each
// process, also of kestrel over ten times the rows.
//
// The server is the tests' own (tests/support/PostgresFixture.h), started
// here; without one the benchmark says why and does nothing.
//
// Usage: kes_server_process_bench [ROUNDS] (default: 31)

#include "bench/support/PeerTable.h"
#include "bench/support/ProcessRun.h"
#include "tests/support/PostgresFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using kes::bench::Median;
using kes::bench::Spawn;
using kes::bench::TRun;

void MakeTable(kes::test::TPgBuilder& Builder, const std::string& Name, std::size_t Rows) {
  Builder.Exec("CREATE TABLE " + Name +
               " (id int4 PRIMARY KEY, customer text, quantity int4, "
               "amount float8, note text)");
  Builder.Insert(Name, 5, Rows, kes::bench::TPeerRows());
  Builder.Exec("VACUUM ANALYZE " + Name);
}

} // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(11, std::atoi(argv[1])) : 31;
  std::unique_ptr<kes::test::TPgServer> server;
  try {
    server = std::make_unique<kes::test::TPgServer>();
  } catch (const std::exception& e) {
    std::printf("no PostgreSQL server, nothing measured: %s\n", e.what());
    return 0;
  }
  const std::string uri = server->NewDatabase();
  {
    kes::test::TPgBuilder builder(uri);
    MakeTable(builder, "orders", kes::bench::kPeerRows);
    MakeTable(builder, "orders10", 655350);
    MakeTable(builder, "tiny", 3);
  }
  const auto kestrel = [&](const char* table) {
    return std::vector<std::string>{KES_KESTREL, "summary", "--db",   uri,          "--table",
                                    table,       "--field", "amount", "--progress", "never"};
  };
  const std::vector<std::string> bare = {KES_BARE_SERVER, uri, "orders", "amount"};
  Spawn(kestrel("orders")); // once each to warm the caches
  Spawn(bare);
  std::vector<double> k, b, kc, bc;
  long kPeak = 0, bPeak = 0;
  for (int i = 0; i < rounds; ++i) {
    const TRun rk = Spawn(kestrel("orders"));
    const TRun rb = Spawn(bare);
    k.push_back(rk.Seconds);
    b.push_back(rb.Seconds);
    kc.push_back(rk.CpuSeconds);
    bc.push_back(rb.CpuSeconds);
    kPeak = std::max(kPeak, rk.PeakKiB);
    bPeak = std::max(bPeak, rb.PeakKiB);
  }
  // Ten times the rows, with every tenth value kept (the components count
  // at most 65,535 values a class).
  const long bigPeak = Spawn({KES_KESTREL, "summary", "--db", uri, "--sql",
                              "SELECT id, customer, quantity, CASE WHEN id % 10 = 0 THEN amount "
                              "END AS amount, note FROM orders10",
                              "--field", "amount", "--progress", "never"})
                           .PeakKiB;
  // What the processes cost without the rows: starting, connecting, the
  // statements around the reads.
  std::vector<double> kt, bt;
  for (int i = 0; i < rounds; ++i) {
    kt.push_back(Spawn(kestrel("tiny")).Seconds);
    bt.push_back(Spawn({KES_BARE_SERVER, uri, "tiny", "amount"}).Seconds);
  }
  const double mk = Median(k), mb = Median(b);
  std::printf("kestrel summary over the server: median %.1f ms (%.1f ms of its own CPU), peak "
              "resident %ld KiB "
              "(%ld KiB for ten times the rows)\n",
              mk * 1e3, Median(kc) * 1e3, kPeak, bigPeak);
  std::printf(
      "bare two binary passes: median %.1f ms (%.1f ms of its own CPU), peak resident %ld KiB\n",
      mb * 1e3, Median(bc) * 1e3, bPeak);
  std::printf("over 3 rows: kestrel %.1f ms, bare %.1f ms\n", Median(kt) * 1e3, Median(bt) * 1e3);
  std::printf(
      "kestrel summary / bare two passes over the server (median of %d alternating runs): %.2f "
      "(target: at most 1.3)\n",
      rounds, mk / mb);
  return 0;
}
