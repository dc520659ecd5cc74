// The whole `kestrel summary` process against the bare two-pass C program,
// as a user meets them: both started as processes on a 65,535-row,
// five-column table (the analysed column REAL with 2 % nulls), in turn,
// many times, so that both see the same machine. Prints the median wall
// time of each, their ratio (the figure to quote; target: at most 1.5) and
// the peak resident memory of each process.
//
// Usage: kes_process_bench [ROUNDS [KESTREL BARE]] (default: 31 rounds of
// the programs of this build)

#include "tests/support/SqliteFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRows = 65535;

std::string MakeDatabase(const kes::test::TTempDir& Dir) {
  const std::string path = Dir.File("bench.sqlite");
  kes::test::TSqliteBuilder b(path);
  b.Exec("CREATE TABLE orders (id INTEGER PRIMARY KEY, customer TEXT, quantity INTEGER, "
         "amount REAL, note TEXT)");
  unsigned long long x = 12345;
  auto next = [&] {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(x >> 11) / 9007199254740992.0;
  };
  b.Insert("orders", 5, kRows, [&](std::size_t row, kes::test::TSqlRow& r) {
    r[0] = static_cast<long long>(row + 1);
    r[1] = "customer " + std::to_string(row % 977);
    r[2] = static_cast<long long>(1 + row % 40);
    if (next() < 0.02)
      r[3] = std::monostate{};
    else
      r[3] = next() * 1000.0;
    r[4] = std::string(row % 3 == 0 ? "express" : "standard");
  });
  return path;
}

struct TRun {
  double Seconds;
  long PeakKiB;
};

// Runs Argv with standard output and error on /dev/null.
TRun Spawn(const std::vector<std::string>& Argv) {
  std::vector<char*> argv;
  for (const std::string& a : Argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(11, std::atoi(argv[1])) : 31;
  const std::string kestrelPath = argc > 3 ? argv[2] : KES_KESTREL;
  const std::string barePath = argc > 3 ? argv[3] : KES_BARE;
  kes::test::TTempDir dir;
  const std::string db = MakeDatabase(dir);
  const std::vector<std::string> kestrel = {kestrelPath, "summary", "--db", db, "--table", "orders",
                                            "--field", "amount", "--progress", "never"};
  const std::vector<std::string> bare = {barePath, db, "orders", "amount"};
  Spawn(kestrel);  // once each to warm the file cache
  Spawn(bare);
  std::vector<double> k, b;
  long kPeak = 0, bPeak = 0;
  for (int i = 0; i < rounds; ++i) {
    const TRun rk = Spawn(kestrel);
    const TRun rb = Spawn(bare);
    k.push_back(rk.Seconds);
    b.push_back(rb.Seconds);
    kPeak = std::max(kPeak, rk.PeakKiB);
    bPeak = std::max(bPeak, rb.PeakKiB);
  }
  const double mk = Median(k), mb = Median(b);
  std::printf("kestrel summary: median %.1f ms, peak resident %ld KiB\n", mk * 1e3, kPeak);
  std::printf("bare two passes: median %.1f ms, peak resident %ld KiB\n", mb * 1e3, bPeak);
  std::printf("kestrel summary / bare two passes (median of %d alternating runs): %.2f "
              "(target: at most 1.5)\n",
              rounds, mk / mb);
  return 0;
}
